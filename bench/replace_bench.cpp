// Speed of the replace dialog's button in the mode "Во всех файлах": the walk over every piece
// of a large split source (save back, then load, replace and save each piece), in MB/s of the
// source, beside a plain read and write of the same bytes in the same run.
//
//   dravik-replace-bench [--glossary=FILE] [--glossary-size=BYTES] [benchmark flags]
//
// Without --glossary a glossary of --glossary-size bytes (64 MiB) is generated into a private
// temporary folder first. The summary at the end gives each walk's rate and its time as a
// multiple of the two copies: the whole source read and written once, and every piece file read
// and written once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "glossary.h"
#include "replace/replace_engine.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace {

using namespace dravik;
namespace fs = std::filesystem;

constexpr double kMB = 1e6;  // decimal megabytes, as the library's rates

struct Fixture {
    fs::path folder;  // private, removed at the end
    fs::path source;
    std::string text;
    fs::path copyTarget;
    int pieces = 0;
};
Fixture* g = nullptr;

class NoSink : public ReplaceSink {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string ClipboardText() override { return {}; }
};

// The boxes as a user types them.
struct WalkCase {
    const char* label;
    const char* findBox;
    const char* replaceBox;
    bool matchCase;
};

const WalkCase kWalkCases[] = {
    {"crlf-to-blank", "^p", " ", false},                      // a match on every line, text shrinks
    {"br-to-paragraph", "<br>", "^p", false},                 // text grows
    {"quot-entity-exact", "&quot;", "\"", true},              // exact comparison
    {"letters-only", "\xE7\xE0\xE2\xE5\xF2", "[^&]", false},  // завет: no caseless anchor byte
    {"no-match", "<table>", "[p]", false},
};

void CopySource(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = ReadText(g->source);
        WriteExact(g->copyTarget, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
}

// The walk's own file traffic without the replacing: every piece loaded and saved once.
void CopyPieces(benchmark::State& state) {
    PieceStore store(g->folder / "copy-pieces");
    store.Split(g->text);
    for (auto _ : state) {
        for (int k = 1; k <= g->pieces; ++k) {
            std::string piece = store.LoadPiece(k);
            store.SavePiece(k, piece);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
}

void ReplaceInEveryPiece(benchmark::State& state, const WalkCase& c) {
    const fs::path winDir = g->folder / "walk";
    PieceStore store(winDir);
    int64_t count = 0;
    for (auto _ : state) {
        // Every walk starts from the source as loaded, piece 1 in the view.
        state.PauseTiming();
        store.Split(g->text);
        AppState appState;
        appState.WinDir = winDir;
        MemoryView view(store.LoadPiece(1));
        NoSink sink;
        PieceWalk walk{store, appState, g->pieces, 1};
        state.ResumeTiming();

        ReplaceResult result = ReplaceAll(
            {c.findBox, c.replaceBox, ReplaceMode::AllPieces, c.matchCase}, view, sink, &walk);
        count = result.count;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
    state.counters["replacements"] = static_cast<double>(count);
}

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            const std::string name = r.run_name.function_name;
            if (!rates_.count(name)) order_.push_back(name);
            rates_[name] = it->second.value;
        }
    }
    void PrintSummary() const {
        std::printf(
            "\nSummary. MB = 10^6 bytes of the source. x source = time / time of ReadText + "
            "WriteExact of the source;\nx pieces = time / time of LoadPiece + SavePiece of every "
            "piece.\n");
        std::printf("%-40s %10s %10s %10s\n", "benchmark", "MB/s", "x source", "x pieces");
        for (const std::string& name : order_) {
            std::printf("%-40s %10.1f %10s %10s\n", name.c_str(), rates_.at(name) / kMB,
                        Ratio("Copy/source", name).c_str(), Ratio("Copy/pieces", name).c_str());
        }
        std::fflush(stdout);
    }

  private:
    std::string Ratio(const std::string& baseline, const std::string& name) const {
        if (!rates_.count(baseline)) return "-";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", rates_.at(baseline) / rates_.at(name));
        return buf;
    }
    std::map<std::string, double> rates_;
    std::vector<std::string> order_;
};

bool TakeFlag(int& argc, char** argv, std::string_view flag, std::string& value) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.size() > flag.size() && a.substr(0, flag.size()) == flag && a[flag.size()] == '=') {
            value = std::string(a.substr(flag.size() + 1));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string glossaryFlag, sizeFlag;
    TakeFlag(argc, argv, "--glossary", glossaryFlag);
    TakeFlag(argc, argv, "--glossary-size", sizeFlag);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    Fixture fixture;
    g = &fixture;
    int rc = 0;
    try {
        fixture.folder = MakePrivateFolder("dravik-replace-bench-");
        fixture.copyTarget = fixture.folder / "copy";
        if (glossaryFlag.empty()) {
            bench::GlossaryOptions options;
            if (!sizeFlag.empty()) options.size = std::strtoull(sizeFlag.c_str(), nullptr, 10);
            fixture.source = fixture.folder / "glossary.htm";
            WriteExact(fixture.source, bench::MakeGlossary(options));
        } else {
            fixture.source = glossaryFlag;
        }
        fixture.text = ReadText(fixture.source);
        fixture.pieces = PieceStore(fixture.folder / "count").Split(fixture.text);
        fs::remove_all(fixture.folder / "count");
        if (fixture.pieces < 2) {
            std::fprintf(stderr, "dravik-replace-bench: the source must hold several pieces\n");
            return 2;
        }
        std::printf("source %s: %zu bytes, %d pieces\n", fixture.source.c_str(),
                    fixture.text.size(), fixture.pieces);

        auto add = [](const std::string& name, auto fn) {
            benchmark::RegisterBenchmark(name.c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("Copy/source", CopySource);
        add("Copy/pieces", CopyPieces);
        for (const WalkCase& c : kWalkCases)
            add(std::string("ReplaceInPieces/") + c.label,
                [&c](benchmark::State& s) { ReplaceInEveryPiece(s, c); });

        SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintSummary();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-replace-bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(fixture.folder, ec);
    return rc;
}
