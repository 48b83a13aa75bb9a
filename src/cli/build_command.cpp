// dravik-cli build: what the main window's build button does, then save and exit.
#include <exception>
#include <future>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "builder/build_driver.h"
#include "builder/output_options.h"
#include "builder/output_types.h"
#include "builder/roads.h"
#include "builder/run_build.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/unicode_build.h"
#include "workspace/file_claims.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"

namespace dravik::cli {
namespace {

struct BuildArgs {
    std::string source, name, start, end;
    int type = BibleDictionary;  // the --type value as its entry of the type list (OutputId)
    bool newLine = false;
    int headingCase = AsInFile;
    bool noSave = false;
    bool force = false;
    std::string indexLanguage = "Russian", contentsLanguage = "Russian";
    std::string sourceEncoding;  // empty: found at load
    bool unicode = false;
    std::string encoding;    // of a Unicode DSL
    std::string jobs = "0";  // 0: one worker per processor
};

// The output of a text road of several pieces, written as the build finishes each piece (into
// a temporary file beside it, renamed over it by Commit) rather than kept for a save after the
// build: the same bytes, backup and refusals as that save, in the same order. A write that fails
// is held back until Commit, after the report, where the save would have failed; the temporary
// file goes with the failed writer.
class StreamedOutput {
  public:
    StreamedOutput(const BuildRequest& request, const std::string& outFile)
        : target_(request.srcFolder / outFile) {
        if (!request.srcName.empty()) {
            guard_.source = request.srcFolder / request.srcName;
            guard_.stamp = request.sourceStamp;
        }
    }
    void Take(std::string text) {
        if (failed_) return;
        try {
            if (!writer_) {
                const bool overSource = guard_.IsSource(target_);
                writer_ = std::make_unique<FileWriter>(target_, overSource, overSource);
            }
            writer_->Write(text);
        } catch (...) {
            failed_ = std::current_exception();
            writer_.reset();
        }
    }
    // Returns the backup of the source, empty when none was made.
    std::filesystem::path Commit(BuildProgress& progress) {
        guard_.Check(target_, progress);
        if (failed_) std::rethrow_exception(failed_);
        if (!writer_) throw std::logic_error("StreamedOutput: nothing written");
        writer_->Write("\r\n");
        return writer_->Commit();
    }

  private:
    std::filesystem::path target_;
    SourceGuard guard_;
    std::unique_ptr<FileWriter> writer_;
    std::exception_ptr failed_;
};

// The value of --jobs: 0 (one worker per processor) to 1024.
int Jobs(const std::string& value) {
    int jobs = 0;
    const bool digits = !value.empty() && value.size() <= 4 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (digits) jobs = std::stoi(value);
    if (!digits || jobs > 1024)
        throw Failure{"--jobs: недопустимое значение \"" + value +
                      "\"; допустимо число от 0 до 1024"};
    return jobs;
}

int RunExactBuild(const BuildArgs& args, OutputId output) {
    const int type = output.Row();
    const int jobs = Jobs(args.jobs);
    BuildInputs inputs;
    inputs.name = ToCp1251("--name", Unescape(args.name));
    inputs.startMarker = ToCp1251("--start", Unescape(args.start));
    inputs.endMarker = ToCp1251("--end", Unescape(args.end));
    inputs.outputType = type;
    inputs.indexLanguage = ToCp1251("--index-language", args.indexLanguage);
    inputs.contentsLanguage = ToCp1251("--contents-language", args.contentsLanguage);
    RefuseEmptyMarkers(inputs.name, inputs.startMarker, inputs.endMarker);
    // The DSL header names both languages; an empty name makes a file its readers refuse.
    for (const auto& [language, flag] :
         {std::pair{&inputs.indexLanguage, "--index-language"},
          std::pair{&inputs.contentsLanguage, "--contents-language"}})
        if (language->empty()) throw Failure{std::string(OutputOptionWithFlag(flag).emptyRefusal)};
    if (args.newLine) inputs.startMarker = "\r\n" + inputs.startMarker;
    if (type != BibleDictionary && args.headingCase != AsInFile)
        throw Failure{"--case применим только к словарю для \"Версалия\" (--type bible)"};

#ifdef __GLIBC__
    // The workers of an exact road share two of the allocator's arenas instead of one each:
    // what an arena keeps of the pieces it let go of then stays under the memory of two
    // workers, not of all (measured in bench/README.md; the Unicode road, which allocates far
    // more often, is slower so and keeps one each).
    (void)mallopt(M_ARENA_MAX, 2);
#endif
    // Held to the end of the run: a second run over the same files meanwhile refuses.
    const FileClaims claims = ClaimRun(args.source, OutputFiles(args.source, type));
    // The pieces stay in memory unless a text output is to be left in the piece files.
    BuildSource source(args.source, args.sourceEncoding, args.noSave && type != BibleDictionary);
    RunFolder& folder = source.folder;
    const PieceStore& store = source.store;
    const AppState& state = source.state;
    LoadedSource& loaded = source.loaded;

    inputs.pieceEntries = loaded.entries;
    BuildRequest request = MakeBuildRequest(state, inputs);
    request.jobs = jobs;
    request.undo = false;  // nobody here takes the build back
    request.sourceAsLoaded = !loaded.convertedAtLoad;

    QuietProgress progress(args.force);
    // A text output of several pieces goes to its file as the build finishes each piece.
    std::unique_ptr<StreamedOutput> streamed;
    if (!args.noSave && type != BibleDictionary && request.Split()) {
        const std::string htmFile = InitialOutFile(request.srcName);
        streamed = std::make_unique<StreamedOutput>(
            request, htmFile.substr(0, htmFile.size() - 4) +
                         std::string(OutputOf(request.outputType).extension));
        request.onFinished = [out = streamed.get()](int, std::string text) {
            out->Take(std::move(text));
        };
    }
    BuildOrder order;
    order.output = output;
    order.request = request;
    order.claim = false;  // held from before the load
    order.convertedAtLoad = loaded.convertedAtLoad;
    order.checkScratch = store.InMemory() ? std::filesystem::path() : state.WinDir / "tzk";
    order.loadCheck = LoadCheckLines(loaded);
    // The Bible program's .idx is saved while the check's findings are gathered: the save takes
    // only the view of the index. Its outcome is told after the report, as it comes. A build
    // that found nothing wrote nothing and saves nothing (a streamed output goes unfinished).
    std::future<SaveResult> bibleSave;
    order.built = [&](BuildResult& result) {
        if (result.noArticles) return;
        if (!args.noSave) result.builtIndex.reset();  // the save writes the final form only
        if (!args.noSave && type == BibleDictionary)
            // With one job the save waits for its outcome to be asked, on this thread.
            bibleSave =
                std::async(jobs == 1 ? std::launch::deferred : std::launch::async,
                           [&store, &progress, curPiece = result.curPiece,
                            save = MakeSaveRequest(request, result, args.headingCase),
                            view = std::move(result.viewText)]() mutable {
                               return SaveAndExit(save, std::move(view), curPiece, store, progress);
                           });
    };
    BuildOutcome outcome;
    try {
        outcome = dravik::RunBuild(std::move(order), std::move(loaded.viewText), store, progress);
    } catch (const SourceChangedError& e) {
        throw Failure{ChangedSourceRefusal(e.what())};
    }
    BuildResult& result = outcome.result;
    WriteStdout(PrintedReport(outcome));
    if (result.noArticles) throw Failure{std::string(kNoArticlesMessage)};
    if (!result.sourceBackup.empty())
        std::cerr << "dravik-cli: " << SourceKeptMessage(result.sourceBackup) << "\n";

    if (args.noSave) {
        // A text output of several pieces stays in the piece files until it is saved.
        if (type != BibleDictionary && request.Split()) {
            folder.Keep();
            std::cerr << store.Folder().string() << "\n";
        }
        // The Bible program's index is put under its name as the build made it.
        SaveResult left;
        try {
            left = LeaveAsBuilt(MakeSaveRequest(request, result), result, progress);
        } catch (const SourceChangedError& e) {
            throw Failure{ChangedSourceRefusal(e.what())};
        }
        if (!left.sourceBackup.empty())
            std::cerr << "dravik-cli: " << SourceKeptMessage(left.sourceBackup) << "\n";
        return 0;
    }
    SaveResult saved;
    try {
        if (bibleSave.valid())
            saved = bibleSave.get();
        else if (streamed)
            saved.sourceBackup = streamed->Commit(progress);
        else
            saved = SaveAndExit(MakeSaveRequest(request, result, args.headingCase),
                                std::move(result.viewText), result.curPiece, store, progress);
    } catch (const SourceChangedError& e) {
        throw Failure{ChangedSourceRefusal(e.what())};
    }
    if (!saved.sourceBackup.empty())
        std::cerr << "dravik-cli: " << SourceKeptMessage(saved.sourceBackup) << "\n";
    return 0;
}

Command AddBuild(CLI::App& parent) {
    static BuildArgs b;
    CLI::App* build = parent.add_subcommand("build", "Собрать словарь из исходного файла");
    build->add_option("SOURCE", b.source, "Исходный файл")->required();
    build->add_option("--name", b.name, "Название словаря")->required();
    build->add_option("--start", b.start, "Признак начала статьи")->required();
    build->add_option("--end", b.end, "Признак конца заголовка")->required();
    // The values of --type: the exact outputs, then each Unicode output that has no exact one of
    // its value (made on the Unicode road alone, without --unicode).
    std::map<std::string, int> types;
    std::string typeNames;
    for (const OutputForm& output : Outputs()) {
        types.emplace(output.option, output.type);
        typeNames += (typeNames.empty() ? "" : ", ") + std::string(output.option);
        if (output.type == BibleDictionary) typeNames += " (по умолчанию)";
    }
    // Each value stands for its output's entry of the type list (OutputId::Entry).
    for (int row = 0; row < static_cast<int>(UnicodeOutputs().size()); ++row) {
        const UnicodeOutputForm& output = UnicodeOutputAt(row);
        if (output.withUnicodeFlag) continue;
        types.emplace(output.option, OutputId::UnicodeOutput(row).Entry());
        typeNames += ", " + std::string(output.option) + " (юникодный)";
    }
    build->add_option("--type", b.type, "Тип словаря: " + typeNames)
        ->transform(CLI::CheckedTransformer(types, CLI::ignore_case));
    build->add_flag("--new-line", b.newLine, "Статья с новой строки (признак начала с CR LF)");
    const std::map<std::string, int> cases{
        {"as-is", AsInFile}, {"upper", AllUpper}, {"lower", AllLower}, {"title", FirstUpper}};
    build
        ->add_option("--case", b.headingCase,
                     "Формат заголовков словаря для \"Версалия\": as-is, upper, lower, title")
        ->transform(CLI::CheckedTransformer(cases, CLI::ignore_case));
    build->add_flag("--no-save", b.noSave,
                    "Не сохранять после сборки (файлы как их записала сборка)");
    build->add_option("--jobs", b.jobs,
                      "Сколько кусков обрабатывать одновременно (по умолчанию: по числу "
                      "процессоров; 1: по одному)");
    build->add_flag("--force", b.force,
                    "Записать поверх исходного файла, даже если его изменила другая программа");
    // The options that the exact DSL shares with the Unicode outputs: declared in their table.
    auto shared = [](const char* flag) { return std::string(OutputOptionWithFlag(flag).help); };
    build->add_option("--index-language", b.indexLanguage, shared("--index-language"));
    build->add_option("--contents-language", b.contentsLanguage, shared("--contents-language"));
    build->add_option("--source-encoding", b.sourceEncoding,
                      "Кодировка исходного файла (utf-8, utf-16le, utf-16be, koi8-r, cp866, "
                      "windows-1251, ...); по умолчанию определяется по файлу");
    build->footer(
        "В --name, --start и --end \\r, \\n, \\t и \\\\ означают CR, LF, табуляцию и обратную "
        "косую черту.\nЗначение, начинающееся с \"-\", задаётся через \"=\": --start=-->, "
        "--end=-\n");
    // The Unicode road: its own options and its own run.
    build->add_flag("--unicode", b.unicode,
                    "Юникодный вариант: таблица и CSV в UTF-8, DSL в UTF-16 (или --encoding utf-8)"
                    " со всем текстом статей");
    build->add_option("--encoding", b.encoding, shared("--encoding"));
    static UnicodeBuildArgs more;
    AddUnicodeBuildOptions(*build, more);
    CLI::Option* indexLanguage = build->get_option("--index-language");
    CLI::Option* contentsLanguage = build->get_option("--contents-language");
    return {
        build, [=] {
            const OutputId chosen = OutputId::FromEntry(b.type).value();
            const std::string type(chosen.Option());
            const int row = UnicodeOutputRow(type);
            const bool unicode = b.unicode || (row >= 0 && !UnicodeOutputAt(row).withUnicodeFlag);
            const int jobs = Jobs(b.jobs);
            // The load and the hashes of the files hold to the same count of threads.
            if (jobs > 0) LimitReadThreads(static_cast<size_t>(jobs));
            CheckUnicodeBuildOptions(*build, type, unicode);
            if (!unicode) {
                if (!b.encoding.empty()) throw Failure{"--encoding применим только с --unicode"};
                return RunExactBuild(b, chosen);
            }
            if (b.headingCase != AsInFile)
                throw Failure{"--case применим только к словарю для \"Версалия\" (--type bible)"};
            UnicodeBuildArgs u = more;
            u.type = type;
            u.source = b.source;
            u.name = b.name;
            u.start = b.start;
            u.end = b.end;
            u.newLine = b.newLine;
            u.force = b.force;
            u.encoding = b.encoding;
            if (indexLanguage->count()) u.indexLanguage = b.indexLanguage;
            if (contentsLanguage->count()) u.contentsLanguage = b.contentsLanguage;
            u.sourceEncoding = b.sourceEncoding;
            u.jobs = jobs;
            return RunUnicodeBuild(u);
        }};
}

const RegisterCommand kBuild(AddBuild);

}  // namespace
}  // namespace dravik::cli
