#include "cli/unicode_build.h"

#include <malloc.h>
#include <cctype>
#include <cstdio>

#include "app/file_claims.h"
#include "app/file_store.h"
#include "app/load_source.h"
#include "app/piece_store.h"
#include "builder/build_check.h"
#include "builder/output_types.h"
#include "builder/unicode_driver.h"
#include "builder/unicode_road.h"
#include "cli/cli_support.h"
#include "cli/commands.h"

namespace dravik::cli {
namespace {

// The options that only a StarDict or an MDict dictionary takes, and which of them.
struct DictionaryOption {
    const char* name;
    unsigned outputs;  // UnicodeOption values
};
constexpr DictionaryOption kDictionaryOptions[] = {
    {"--description", StarDictOption | MdictOption},
    {"--author", StarDictOption},
    {"--email", StarDictOption},
    {"--website", StarDictOption},
    {"--merge-duplicates", StarDictOption | MdictOption},
    {"--alternates", StarDictOption | MdictOption},
    {"--alternates-separator", StarDictOption | MdictOption},
    {"--no-dictzip", StarDictOption},
};

}  // namespace

void AddUnicodeBuildOptions(CLI::App& build, UnicodeBuildArgs& args) {
    build.add_flag("--dictzip", args.dictzip,
                   "DSL с --unicode сжать dictzip: NAME.dsl.dz вместо NAME.dsl");
    build.add_option(
        "--description", args.description,
        "StarDict и MDict: описание словаря (по умолчанию имя исходного файла и дата сборки); "
        "\\n в нём — новая строка");
    build.add_option("--author", args.author, "StarDict: автор словаря");
    build.add_option("--email", args.email, "StarDict: адрес электронной почты автора");
    build.add_option("--website", args.website, "StarDict: сайт словаря");
    build.add_flag("--merge-duplicates", args.mergeDuplicates,
                   "StarDict и MDict: статьи с одинаковым заголовком в одну запись (через <hr>)");
    build.add_flag("--alternates", args.alternates,
                   "StarDict и MDict: заголовок \"colour, color\" или \"Ёлка, или Ель\" — одна "
                   "запись, остальные варианты синонимами (в MDict — переадресациями)");
    build
        .add_option("--alternates-separator", args.alternateSeparators,
                    "StarDict и MDict: разделитель вариантов заголовка вместо \", \" и \", или \" "
                    "(можно несколько раз; \\t — табуляция)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    build.add_flag("--no-dictzip", args.noDictzip,
                   "StarDict: статьи в несжатом NAME.dict вместо NAME.dict.dz");
}

namespace {

// The --type values of the Unicode outputs that take `option`, as "a", "a или b", ...; all of
// them, as "a, b и c", for no option.
std::string TypesTaking(unsigned option, const char* lastJoin = " или ") {
    std::vector<std::string_view> names;
    for (const UnicodeOutputForm& output : UnicodeOutputs())
        if (option == 0 || (output.options & option) != 0) names.push_back(output.option);
    std::string list;
    for (size_t k = 0; k < names.size(); ++k)
        list += (k == 0 ? "" : k + 1 == names.size() ? lastJoin : ", ") + std::string(names[k]);
    return list;
}

}  // namespace

void CheckUnicodeBuildOptions(const CLI::App& build, const std::string& type, bool unicode) {
    auto given = [&](const char* name) { return build.get_option(name)->count() > 0; };
    const int row = unicode ? UnicodeOutputRow(type) : -1;
    const unsigned options = row >= 0 ? UnicodeOutputAt(row).options : 0;
    for (const DictionaryOption& o : kDictionaryOptions)
        if ((options & o.outputs) == 0 && given(o.name))
            throw Failure{std::string(o.name) + " применим только к --type " +
                          TypesTaking(o.outputs)};
    // An output of a value of its own takes the languages of an exact DSL only when it has them.
    if (row >= 0 && !UnicodeOutputAt(row).withUnicodeFlag && (options & DslLanguagesOption) == 0)
        for (const char* name : {"--index-language", "--contents-language"})
            if (given(name)) throw Failure{std::string(name) + " не применим к --type " + type};
    if (given("--dictzip") && (options & StarDictOption) != 0)
        throw Failure{"--dictzip не применим к --type " + type +
                      ": его .dict.dz сжат и так (--no-dictzip пишет несжатый .dict)"};
    if (given("--dictzip") && (options & DslDictzipOption) == 0)
        throw Failure{"--dictzip применим только к --type " + TypesTaking(DslDictzipOption) +
                      " с --unicode"};
    if (given("--alternates-separator") && !given("--alternates"))
        throw Failure{"--alternates-separator применим только с --alternates"};
}

int RunUnicodeBuild(const UnicodeBuildArgs& args) {
    const int row = UnicodeOutputRow(args.type);
    if (row < 0) throw Failure{"--unicode применим к --type " + TypesTaking(0, " и ")};
    const UnicodeOutputForm& output = UnicodeOutputAt(row);
    UnicodeInputs inputs;
    inputs.row = row;
    if ((output.options & (StarDictOption | MdictOption)) != 0) {
#ifdef __GLIBC__
        // StarDict's workers share two of the allocator's arenas, as an exact road's do: what
        // the arenas keep of the chunks let go of stays small beside the source, at no cost in
        // time (bench/README.md); the other outputs, slower so, keep one arena each.
        (void)mallopt(M_ARENA_MAX, 2);
#endif
        StarDictOptions& options = inputs.stardict;
        options.description = Unescape(args.description);
        options.author = args.author;
        options.email = args.email;
        options.website = args.website;
        options.mergeDuplicates = args.mergeDuplicates;
        options.alternates = args.alternates;
        for (const std::string& sep : args.alternateSeparators) {
            if (sep.empty()) throw Failure{"разделитель вариантов (--alternates-separator) пуст"};
            options.alternateSeparators.push_back(Unescape(sep));
        }
        options.dictzip = !args.noDictzip;
    }
    std::string encoding;
    for (char c : args.encoding)
        encoding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!encoding.empty() && (output.options & DslEncodingOption) == 0)
        throw Failure{"--encoding применим только к --type " + TypesTaking(DslEncodingOption)};
    if (encoding == "utf-8" || encoding == "utf8")
        inputs.dslEncoding = DslEncoding::Utf8;
    else if (!encoding.empty() && encoding != "utf-16" && encoding != "utf-16le")
        throw Failure{"--encoding: utf-16 (по умолчанию) или utf-8, а не " + args.encoding};

    inputs.name = Unescape(args.name);
    inputs.startMarker = ToCp1251("--start", Unescape(args.start));
    inputs.endMarker = ToCp1251("--end", Unescape(args.end));
    inputs.dslDictzip = args.dictzip;
    inputs.indexLanguage = args.indexLanguage;
    inputs.contentsLanguage = args.contentsLanguage;
    inputs.review = false;  // nothing to show it in
    RefuseEmptyMarkers(inputs.name, inputs.startMarker, inputs.endMarker);
    if (args.newLine) inputs.startMarker = "\r\n" + inputs.startMarker;

    // Held to the end of the run: a second run over the same files meanwhile refuses.
    const FileClaims claims =
        ClaimRun(args.source, UnicodeOutputFiles(args.source, row, args.dictzip));
    // Its pieces stay in memory: the run writes nothing into its folder.
    BuildSource source(args.source, args.sourceEncoding, false);
    const PieceStore& store = source.store;
    const AppState& state = source.state;
    const LoadedSource& loaded = source.loaded;

    inputs.pieceCount = static_cast<int>(loaded.entries.size());
    UnicodeBuildRequest request = MakeUnicodeBuildRequest(state, inputs, loaded.viewText, store);
    request.jobs = args.jobs;
    request.takePieces = true;  // nothing here reads them after the build

    QuietProgress progress(args.force);
    const std::string startTime = progress.TimeOfDay();
    UnicodeBuildResult result;
    try {
        result = BuildUnicode(request, progress);
    } catch (const SourceChangedError& e) {
        throw Failure{ChangedSourceRefusal(e.what())};
    }
    // The report of the window's build; a build that found nothing wrote nothing, and its last
    // line, which says so, is the run's refusal on stderr.
    const std::vector<std::string> lines =
        UnicodeReportLines(result, startTime, progress.TimeOfDay());
    std::string report;
    for (size_t k = 0; k < lines.size(); ++k)
        if (!(result.noArticles && k + 1 == lines.size())) report += lines[k] + "\n";
    for (const std::string& line : LoadCheckLines(loaded)) report += line + "\n";
    for (const std::string& line : CheckUnicodeBuild(request, result)) report += line + "\n";
    WriteStdout(report);
    if (result.noArticles) throw Failure{std::string(kNoArticlesMessage)};
    if (!result.sourceBackup.empty())
        std::fprintf(stderr, "dravik-cli: %s\n", SourceKeptMessage(result.sourceBackup).c_str());
    return 0;
}

}  // namespace dravik::cli
