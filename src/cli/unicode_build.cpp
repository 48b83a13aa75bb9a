#include "cli/unicode_build.h"

#include <malloc.h>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "builder/output_types.h"
#include "builder/run_build.h"
#include "builder/unicode_driver.h"
#include "builder/unicode_road.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "workspace/file_claims.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"

namespace dravik::cli {

void AddUnicodeBuildOptions(CLI::App& build, UnicodeBuildArgs& args) {
    args.options.assign(OutputOptions().size(), OptionValue{});
    for (size_t k = 0; k < OutputOptions().size(); ++k) {
        const OutputOption& option = OutputOptions()[k];
        OptionValue& value = args.options[k];
        const std::string flag(option.flag), help(option.help);
        if (option.sharedFlag) continue;
        switch (option.kind) {
            case OptionKind::Flag:
                build.add_flag(flag, value.on, help);
                break;
            case OptionKind::Text:
                build.add_option(flag, value.text, help);
                break;
            case OptionKind::Texts:
                build.add_option(flag, value.texts, help)
                    ->expected(1)
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
                break;
        }
    }
}

void CheckUnicodeBuildOptions(const CLI::App& build, const std::string& type, bool unicode) {
    auto given = [&](std::string_view name) {
        return build.get_option(std::string(name))->count() > 0;
    };
    const int row = unicode ? UnicodeOutputRow(type) : -1;
    const unsigned options = row >= 0 ? UnicodeOutputAt(row).options : 0;
    // An option that only outputs of --unicode take, given without it (the exact road of the
    // same --type writes its bytes as ever), says so.
    auto withUnicode = [](unsigned outputs) {
        return std::ranges::all_of(UnicodeOutputs(), [outputs](const UnicodeOutputForm& u) {
            return (u.options & outputs) == 0 || u.withUnicodeFlag;
        });
    };
    for (const OutputOption& o : OutputOptions())
        if (!unicode && o.onlyWhereTaken && given(o.flag) && withUnicode(o.outputs))
            throw Failure{std::string(o.flag) + " применим только к --type " +
                          TypesTaking(o.outputs) + " с --unicode"};
    for (const OutputOption& o : OutputOptions())
        if (o.onlyWhereTaken && (options & o.outputs) == 0 && given(o.flag))
            throw Failure{std::string(o.flag) + " применим только к --type " +
                          TypesTaking(o.outputs)};
    // An output of a value of its own takes the languages of an exact DSL only when it has them.
    if (row >= 0 && !UnicodeOutputAt(row).withUnicodeFlag && (options & DslLanguagesOption) == 0)
        for (const OutputOption& o : OutputOptions())
            if (o.sharedFlag && o.outputs == DslLanguagesOption && given(o.flag))
                throw Failure{std::string(o.flag) + " не применим к --type " + type};
    const OutputOption& packed = OutputOptionOf("DslPacked");
    if (given(packed.flag) && (options & StarDictOption) != 0)
        throw Failure{std::string(packed.flag) + " не применим к --type " + type +
                      ": его .dict.dz сжат и так (" +
                      std::string(OutputOptionOf("StarDictDictzip").flag) +
                      " пишет несжатый .dict)"};
    if (given(packed.flag) && (options & packed.outputs) == 0)
        throw Failure{std::string(packed.flag) + " применим только к --type " +
                      TypesTaking(packed.outputs) + " с --unicode"};
    for (const OutputOption& o : OutputOptions())
        if (!o.onlyWith.empty() && given(o.flag) && !given(o.onlyWith))
            throw Failure{std::string(o.flag) + " применим только с " + std::string(o.onlyWith)};
}

int RunUnicodeBuild(const UnicodeBuildArgs& args) {
    const int row = UnicodeOutputRow(args.type);
    if (row < 0) throw Failure{"--unicode применим к --type " + TypesTaking(0, " и ")};
    const UnicodeOutputForm& output = UnicodeOutputAt(row);
    UnicodeInputs inputs;
    inputs.row = row;
#ifdef __GLIBC__
    // StarDict's workers share four of the allocator's arenas: what the arenas keep of the
    // chunks let go of stays small beside the source, and the workers seldom wait for an arena
    // (with two they waited often; bench/README.md); the other outputs keep one arena each.
    if ((output.options & (StarDictOption | MdictOption)) != 0) (void)mallopt(M_ARENA_MAX, 4);
#endif
    for (size_t k = 0; k < OutputOptions().size(); ++k) {
        const OutputOption& option = OutputOptions()[k];
        if (option.sharedFlag) continue;
        OptionValue value = args.options.at(k);
        if (option.negated) value.on = !value.on;
        if (option.escapes) value.text = Unescape(value.text);
        for (std::string& text : value.texts) {
            if (text.empty() && !option.emptyRefusal.empty())
                throw Failure{std::string(option.emptyRefusal)};
            if (option.escapes) text = Unescape(text);
        }
        ApplyOption(option, value, inputs);
    }
    std::string encoding;
    for (char c : args.encoding)
        encoding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const OutputOption& utf8 = OutputOptionOf("DslUtf8");  // its flag takes the encoding's name
    if (!encoding.empty() && (output.options & utf8.outputs) == 0)
        throw Failure{std::string(utf8.flag) + " применим только к --type " +
                      TypesTaking(utf8.outputs)};
    if (encoding == "utf-8" || encoding == "utf8")
        inputs.dslEncoding = DslEncoding::Utf8;
    else if (!encoding.empty() && encoding != "utf-16" && encoding != "utf-16le")
        throw Failure{"--encoding: utf-16 (по умолчанию) или utf-8, а не " + args.encoding};

    inputs.name = Unescape(args.name);
    inputs.startMarker = ToCp1251("--start", Unescape(args.start));
    inputs.endMarker = ToCp1251("--end", Unescape(args.end));
    inputs.indexLanguage = args.indexLanguage;
    inputs.contentsLanguage = args.contentsLanguage;
    // The DSL header names both languages; an empty name makes a file its readers refuse.
    for (const auto& [language, flag] : {std::pair{&args.indexLanguage, "--index-language"},
                                         std::pair{&args.contentsLanguage, "--contents-language"}})
        if (language->has_value() && (*language)->empty())
            throw Failure{std::string(OutputOptionWithFlag(flag).emptyRefusal)};
    inputs.review = false;  // nothing to show it in
    RefuseEmptyMarkers(inputs.name, inputs.startMarker, inputs.endMarker);
    if (args.newLine) inputs.startMarker = "\r\n" + inputs.startMarker;

    // Held to the end of the run: a second run over the same files meanwhile refuses.
    const FileClaims claims =
        ClaimRun(args.source, UnicodeOutputFiles(args.source, row, FileChoiceOf(inputs)));
    // Its pieces stay in memory: the run writes nothing into its folder.
    BuildSource source(args.source, args.sourceEncoding, false);
    const PieceStore& store = source.store;
    const AppState& state = source.state;
    LoadedSource& loaded = source.loaded;

    inputs.pieceCount = static_cast<int>(loaded.entries.size());
    BuildOrder order;
    order.output = OutputId::UnicodeOutput(row);
    order.request.srcName = state.SrcName;
    order.request.srcFolder = state.SrcFolder;
    order.request.sourceStamp = state.SrcStamp;
    order.request.curPiece = state.CurPiece;
    order.request.jobs = args.jobs;
    order.request.undo = false;  // nobody here takes the build back
    order.unicode = std::move(inputs);
    order.takePieces = true;  // nothing here reads them after the build
    order.claim = false;      // held from before the load
    order.loadCheck = LoadCheckLines(loaded);

    QuietProgress progress(args.force);
    BuildOutcome outcome;
    try {
        outcome = RunBuild(std::move(order), std::move(loaded.viewText), store, progress);
    } catch (const SourceChangedError& e) {
        throw Failure{ChangedSourceRefusal(e.what())};
    }
    // The report of the window's build; a build that found nothing wrote nothing, and its last
    // line, which says so, is the run's refusal on stderr.
    WriteStdout(PrintedReport(outcome));
    const BuildResult& result = outcome.result;
    if (result.noArticles) throw Failure{std::string(kNoArticlesMessage)};
    if (!result.sourceBackup.empty())
        std::fprintf(stderr, "dravik-cli: %s\n", SourceKeptMessage(result.sourceBackup).c_str());
    return 0;
}

}  // namespace dravik::cli
