// Speed of the engine on a large glossary, each figure in MB/s and as a multiple of the time a
// plain read and write of the same bytes takes in the same run.
//
//   dravik-bench [--glossary=FILE] [--glossary-size=BYTES] [benchmark flags]
//
// Without --glossary a glossary of --glossary-size bytes (64 MiB) is generated into a private
// temporary folder first. The summary at the end gives every benchmark's rate and its ratio to
// the copy of the same size; the goals are a ratio of at most 10 everywhere and at least
// 150 MB/s for HtmlToText on one piece.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_driver.h"
#include "builder/build_types.h"
#include "builder/unicode_road.h"
#include "convert/html_to_text.h"
#include "convert/strip_markup.h"
#include "glossary.h"
#include "text/compare.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace {

using namespace dravik;
namespace fs = std::filesystem;

constexpr double kMB = 1e6;  // the rates are in decimal megabytes per second, as the library's

// Everything the benchmarks share, made once before they run.
struct Fixture {
    fs::path folder;     // private, removed at the end
    fs::path source;     // the glossary file
    std::string text;    // its bytes
    fs::path pieceFile;  // one piece of it, 524,288 characters from the middle of the markup
    std::string piece;
    fs::path copyTarget;  // where the plain copies write
};
Fixture* g = nullptr;

// The copies a benchmark is measured against: the engine's ReadText and WriteExact of as many
// bytes (the goal's yardstick), and a bare read() and write() of them, which shows what the
// machine itself can do.
struct Baseline {
    std::string engineCopy;
    std::string rawCopy;
};
std::map<std::string, Baseline>& Baselines() {
    static std::map<std::string, Baseline> m;
    return m;
}
const Baseline kSourceSized{"Copy/source", "RawCopy/source"};
const Baseline kPieceSized{"Copy/piece", "RawCopy/piece"};

benchmark::internal::Benchmark* Register(const std::string& name, const Baseline& baseline,
                                         std::function<void(benchmark::State&)> fn) {
    Baselines()[name] = baseline;
    return benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) { fn(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The plain read and write every other figure is compared with.
void PlainCopy(benchmark::State& state, const fs::path& from) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = ReadText(from);
        WriteExact(g->copyTarget, text);
        bytes = text.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// read() into a buffer of the file's size and write() into a file truncated first: no string,
// no temporary file, no rename.
void RawCopy(benchmark::State& state, const fs::path& from) {
    const size_t size = fs::file_size(from);
    const fs::path target = g->folder / "raw-copy";
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[size]);
        int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        size_t got = 0;
        while (in >= 0 && got < size) {
            ssize_t n = ::read(in, buffer.get() + got, size - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (in >= 0) ::close(in);
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        size_t put = 0;
        while (out >= 0 && put < got) {
            ssize_t n = ::write(out, buffer.get() + put, got - put);
            if (n <= 0) break;
            put += static_cast<size_t>(n);
        }
        if (out >= 0) ::close(out);
        if (got != size || put != size) {
            state.SkipWithError("raw copy failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

struct ReplaceCase {
    const char* label;
    std::string_view find;
    std::string_view with;
    Compare cmp;
};

// Exact cases use memmem; text cases anchor memchr on a byte that has no other case, and a find
// made only of letters has no such byte.
const ReplaceCase kReplaceCases[] = {
    {"Exact/crlf-to-blank", "\r\n", " ", Compare::Exact},
    {"Exact/br-to-dsl-break", "<br>", "\r\n    ", Compare::Exact},
    {"Exact/quot-entity", "&quot;", "\"", Compare::Exact},
    {"Exact/no-match", "<table>", "[p]", Compare::Exact},
    {"Text/start-marker", "<p><b>", kStartPlaceholder, Compare::Text},
    {"Text/end-marker", "</b>", kEndPlaceholder, Compare::Text},
    {"Text/italic-tag-removed", "<i>", "", Compare::Text},
    {"Text/no-match", "<table>", "[p]", Compare::Text},
    {"Text/letters-only", "\xE7\xE0\xE2\xE5\xF2", "\xC7\xE0\xE2\xE5\xF2", Compare::Text},  // завет
};

void BenchReplaceAll(benchmark::State& state, const ReplaceCase& c) {
    size_t count = 0;
    for (auto _ : state) {
        std::string out = ReplaceAll(g->text, c.find, c.with, c.cmp, &count);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
    state.counters["matches"] = static_cast<double>(count);
}

void BenchReplaceAllInPlace(benchmark::State& state, const ReplaceCase& c) {
    std::string text;
    size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text = g->text;
        state.ResumeTiming();
        count = ReplaceAllInPlace(text, c.find, c.with, c.cmp);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
    state.counters["matches"] = static_cast<double>(count);
}

void BenchHtmlToText(benchmark::State& state) {
    const fs::path scratch = g->folder / "tz00";
    size_t outSize = 0;
    for (auto _ : state) {
        std::string out = HtmlToText(g->piece, scratch);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->piece.size()));
    state.counters["out_bytes"] = static_cast<double>(outSize);
}

// The steps HtmlToText is made of, one of each kind. It is a chain of whole-piece passes: its tag
// rules are text passes like the first, its escape and entity rules exact passes like the
// second, then one strip and one write of the scratch file; the rule counts in html_to_text.cpp
// times these figures give its time. The exact pass runs on the stripped piece, as the entity
// rules do, and finds nothing there: the strip has taken out every "&" and ";".
void BenchStepTextPass(benchmark::State& state) {
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        text = g->piece;
        state.ResumeTiming();
        ReplaceAllInPlace(text, "<i>", "", Compare::Text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->piece.size()));
}

void BenchStepExactPass(benchmark::State& state) {
    std::string text;
    const std::string stripped = StripBytes(g->piece);
    size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text = stripped;
        state.ResumeTiming();
        count = ReplaceAllInPlace(text, "&laquo;", "\xAB", Compare::Exact);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->piece.size()));
    state.counters["matches"] = static_cast<double>(count);
}

void BenchStepStrip(benchmark::State& state) {
    for (auto _ : state) {
        std::string out = StripBytes(g->piece);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->piece.size()));
}

void BenchStepScratchWrite(benchmark::State& state) {
    const std::string stripped = StripBytes(g->piece);
    const fs::path scratch = g->folder / "tz00";
    for (auto _ : state) WriteExact(scratch, stripped);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->piece.size()));
}

void BenchLoadSource(benchmark::State& state) {
    const fs::path winDir = g->folder / "load";
    PieceStore store(winDir);
    size_t pieces = 0;
    for (auto _ : state) {
        AppState appState;
        appState.WinDir = winDir;
        LoadedSource loaded = LoadSource(g->source, store, appState);
        pieces = loaded.entries.size();
        benchmark::DoNotOptimize(loaded.viewText.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
    state.counters["pieces"] = static_cast<double>(pieces);
}

class NoProgress : public BuildProgress {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string TimeOfDay() override { return "00:00:00"; }
};

// One road, driven as the command-line builder drives it: LoadSource, StartBuild, SaveAndExit.
// The load is left out of the time (it has a figure of its own); the source is written afresh
// before each build because the Bible-program road writes the .htm over it.
void BenchBuild(benchmark::State& state, int outputType) {
    const fs::path work = g->folder / (std::string("build") + std::to_string(outputType));
    fs::create_directories(work);
    const fs::path source = work / "glossary.htm";
    const fs::path winDir = work / "run";
    long articles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteExact(source, g->text);
        // The build keeps the source it writes over; the copies of earlier runs go.
        for (const fs::directory_entry& e : fs::directory_iterator(work))
            if (e.path().extension() == ".bak") fs::remove(e.path());
        PieceStore store(winDir);
        AppState appState;
        appState.WinDir = winDir;
        LoadedSource loaded = LoadSource(source, store, appState);
        BuildInputs inputs;
        inputs.name = "\xD1\xEB\xEE\xE2\xE0\xF0\xFC";  // Словарь
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = outputType;
        inputs.pieceEntries = loaded.entries;
        const BuildRequest request = MakeBuildRequest(appState, inputs);
        NoProgress progress;
        state.ResumeTiming();

        BuildResult result = StartBuild(request, std::move(loaded.viewText), store, progress);
        SaveAndExit(MakeSaveRequest(request, result), std::move(result.viewText), result.curPiece,
                    store, progress);
        articles = result.stats.articleCount;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
    state.counters["articles"] = static_cast<double>(articles);
}

// The Unicode road as the command-line builder drives it: the loaded source, whole or in pieces,
// to its written file. The load is left out of the time, as above.
void BenchBuildUnicode(benchmark::State& state, UnicodeOutput output) {
    const fs::path work =
        g->folder / (std::string("unicode") + std::to_string(static_cast<int>(output)));
    fs::create_directories(work);
    const fs::path source = work / "glossary.htm";
    WriteExact(source, g->text);
    const fs::path winDir = work / "run";
    long articles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PieceStore store(winDir);
        AppState appState;
        appState.WinDir = winDir;
        LoadedSource loaded = LoadSource(source, store, appState);
        UnicodeBuildRequest request;
        request.writerOutput =
            &UnicodeOutputAt(UnicodeOutputRow(output == UnicodeOutput::Dsl   ? "dsl"
                                              : output == UnicodeOutput::Csv ? "csv"
                                                                             : "table"));
        request.name = "Словарь";
        request.startMarker = "<p><b>";
        request.endMarker = "</b>";
        request.srcName = appState.SrcName;
        request.srcFolder = appState.SrcFolder;
        request.viewText = loaded.viewText;
        request.store = &store;
        request.pieceCount = static_cast<int>(loaded.entries.size());
        request.curPiece = appState.CurPiece;
        NoProgress progress;
        state.ResumeTiming();

        articles = BuildUnicode(request, progress).scan.articles;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g->text.size()));
    state.counters["articles"] = static_cast<double>(articles);
}

// Keeps every run for the summary while the console shows them as usual.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // With repetitions the median stands for the benchmark; without, the one run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate || !medianSeen_.count(name))
                rates_[name] = it->second.value;
            if (r.run_type == Run::RT_Aggregate) medianSeen_[name] = true;
            if (!std::count(order_.begin(), order_.end(), name)) order_.push_back(name);
        }
    }

    // Returns the number of goals not met.
    int PrintSummary() const {
        std::printf(
            "\nSummary. MB = 10^6 bytes. x copy = time / time of ReadText + WriteExact of "
            "as many bytes;\nx raw = time / time of a bare read() + write() of them.\n");
        std::printf("%-42s %10s %8s %8s  %s\n", "benchmark", "MB/s", "x copy", "x raw", "goal");
        int missed = 0;
        for (const std::string& name : order_) {
            const double rate = rates_.at(name) / kMB;
            auto base = Baselines().find(name);
            std::string goal;
            std::string copyText = "-";
            std::string rawText = "-";
            if (base != Baselines().end()) {
                copyText = RatioText(base->second.engineCopy, name);
                rawText = RatioText(base->second.rawCopy, name);
                const bool isBaseline =
                    name == base->second.engineCopy || name == base->second.rawCopy;
                if (isBaseline) {
                    goal = "(baseline)";
                } else if (HasGoal(name) && rates_.count(base->second.engineCopy)) {
                    bool ok = rates_.at(base->second.engineCopy) / rates_.at(name) <= 10;
                    goal = ok ? "<= 10x copy: met" : "<= 10x copy: NOT met";
                    if (name.rfind("HtmlToText", 0) == 0) {
                        const bool fast = rate >= 150;
                        goal += fast ? "; >= 150 MB/s: met" : "; >= 150 MB/s: NOT met";
                        ok = ok && fast;
                    }
                    if (!ok) ++missed;
                }
            }
            std::printf("%-42s %10.1f %8s %8s  %s\n", name.c_str(), rate, copyText.c_str(),
                        rawText.c_str(), goal.c_str());
        }
        std::fflush(stdout);
        return missed;
    }

  private:
    // The steps of HtmlToText are there to explain its figure; they have no goal of their own.
    // The steps are parts of a figure, and the Unicode road is measured ahead of its goals.
    static bool HasGoal(const std::string& name) {
        return name.rfind("HtmlToTextStep", 0) != 0 && name.rfind("BuildUnicode", 0) != 0;
    }

    std::string RatioText(const std::string& baseline, const std::string& name) const {
        if (!rates_.count(baseline)) return "-";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", rates_.at(baseline) / rates_.at(name));
        return buf;
    }

    std::map<std::string, double> rates_;
    std::map<std::string, bool> medianSeen_;
    std::vector<std::string> order_;
};

// Takes out the arguments that are ours and leaves the rest to the library.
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
    int missed = 0;
    try {
        fixture.folder = MakePrivateFolder("dravik-bench-");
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
        if (fixture.text.size() < 3 * kPieceSize) {
            std::fprintf(stderr, "dravik-bench: the glossary must hold at least 3 pieces\n");
            return 2;
        }
        fixture.piece = fixture.text.substr(kPieceSize, kPieceSize);
        fixture.pieceFile = fixture.folder / "piece";
        WriteExact(fixture.pieceFile, fixture.piece);
        std::printf("glossary %s: %zu bytes, %zu articles\n", fixture.source.c_str(),
                    fixture.text.size(), bench::CountArticles(fixture.text).articles);
        std::fflush(stdout);  // before the library's own lines, which go through std::cout

        Register(kSourceSized.engineCopy, kSourceSized, [](benchmark::State& s) {
            PlainCopy(s, g->source);
        })->MinTime(1);
        Register(kSourceSized.rawCopy, kSourceSized, [](benchmark::State& s) {
            RawCopy(s, g->source);
        })->MinTime(1);
        Register(kPieceSized.engineCopy, kPieceSized,
                 [](benchmark::State& s) { PlainCopy(s, g->pieceFile); });
        Register(kPieceSized.rawCopy, kPieceSized,
                 [](benchmark::State& s) { RawCopy(s, g->pieceFile); });
        for (const ReplaceCase& c : kReplaceCases) {
            Register(std::string("ReplaceAll/") + c.label, kSourceSized,
                     [&c](benchmark::State& s) { BenchReplaceAll(s, c); });
            Register(std::string("ReplaceAllInPlace/") + c.label, kSourceSized,
                     [&c](benchmark::State& s) { BenchReplaceAllInPlace(s, c); });
        }
        Register("HtmlToText/piece", kPieceSized, BenchHtmlToText);
        Register("HtmlToTextStep/text-pass", kPieceSized, BenchStepTextPass);
        Register("HtmlToTextStep/exact-pass-after-strip", kPieceSized, BenchStepExactPass);
        Register("HtmlToTextStep/strip", kPieceSized, BenchStepStrip);
        Register("HtmlToTextStep/scratch-write", kPieceSized, BenchStepScratchWrite);
        Register("LoadSource/source", kSourceSized, BenchLoadSource)->MinTime(1);
        const char* const roads[] = {"bible", "table", "csv", "dsl"};
        for (int type = BibleDictionary; type <= Dsl; ++type)
            Register(std::string("Build/") + roads[type], kSourceSized,
                     [type](benchmark::State& s) { BenchBuild(s, type); })
                ->MinTime(2);
        const std::pair<const char*, UnicodeOutput> unicodeRoads[] = {
            {"table", UnicodeOutput::Table},
            {"csv", UnicodeOutput::Csv},
            {"dsl", UnicodeOutput::Dsl}};
        for (const auto& [label, output] : unicodeRoads)
            Register(std::string("BuildUnicode/") + label, kSourceSized,
                     [output](benchmark::State& s) { BenchBuildUnicode(s, output); })
                ->MinTime(2);

        SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        missed = reporter.PrintSummary();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-bench: %s\n", e.what());
        missed = -1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(fixture.folder, ec);
    if (missed < 0) return 1;
    if (missed > 0) std::printf("%d goal(s) not met\n", missed);
    return 0;
}
