#include "cli/unicode_build.h"

#include <cctype>
#include <cstdio>

#include "app/file_store.h"
#include "app/load_source.h"
#include "app/piece_store.h"
#include "builder/unicode_road.h"
#include "cli/cli_support.h"
#include "cli/commands.h"

namespace dravik::cli {

int RunUnicodeBuild(const UnicodeBuildArgs& args) {
    UnicodeBuildRequest request;
    if (args.type == "table") {
        request.output = UnicodeOutput::Table;
    } else if (args.type == "csv") {
        request.output = UnicodeOutput::Csv;
    } else if (args.type == "dsl") {
        request.output = UnicodeOutput::Dsl;
    } else {
        throw Failure{"--unicode применим к --type table, csv и dsl"};
    }
    std::string encoding;
    for (char c : args.encoding)
        encoding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!encoding.empty() && request.output != UnicodeOutput::Dsl)
        throw Failure{"--encoding применим только к --type dsl"};
    if (encoding == "utf-8" || encoding == "utf8")
        request.dslEncoding = DslEncoding::Utf8;
    else if (!encoding.empty() && encoding != "utf-16" && encoding != "utf-16le")
        throw Failure{"--encoding: utf-16 (по умолчанию) или utf-8, а не " + args.encoding};

    request.name = Unescape(args.name);
    request.startMarker = ToCp1251("--start", Unescape(args.start));
    request.endMarker = ToCp1251("--end", Unescape(args.end));
    request.newLine = args.newLine;
    request.indexLanguage = args.indexLanguage;
    request.contentsLanguage = args.contentsLanguage;
    if (request.name.empty()) throw Failure{"название словаря (--name) не может быть пустым"};
    if (request.startMarker.empty())
        throw Failure{"признак начала статьи (--start) не может быть пустым"};
    if (request.endMarker.empty())
        throw Failure{"признак конца заголовка (--end) не может быть пустым"};

    RunFolder folder;
    PieceStore store(folder.Path());
    AppState state;
    state.WinDir = folder.Path();
    LoadedSource loaded = LoadSource(args.source, store, state, args.sourceEncoding);
    if (!loaded.split && loaded.viewText.empty())
        throw Failure{"исходный файл пуст, словарь собирать не из чего: " + args.source};
    CheckWritableFolder(state.SrcFolder);

    request.srcName = state.SrcName;
    request.srcFolder = state.SrcFolder;
    request.sourceStamp = state.SrcStamp;
    request.viewText = loaded.viewText;
    request.store = &store;
    request.pieceCount = static_cast<int>(loaded.entries.size());
    request.curPiece = state.CurPiece;
    request.review = false;  // nothing to show it in

    QuietProgress progress(args.force);
    const std::string startTime = progress.TimeOfDay();
    UnicodeBuildResult result;
    try {
        result = BuildUnicode(request, progress);
    } catch (const SourceChangedError& e) {
        throw Failure{ChangedSourceRefusal(e.what())};
    }
    std::string report = "Объём исходного файла: " + std::to_string(result.sourceSize / 1024) +
                         "Кб.\nСтатей: " + std::to_string(result.scan.articles) +
                         "\nОбработка начата в " + startTime + "\nОкончена в " +
                         progress.TimeOfDay() + "\nКонечный файл " + result.outFile + "\n";
    if (result.scan.emptyHeadings)
        report += "Статей с пустым заголовком (не записаны): " +
                  std::to_string(result.scan.emptyHeadings) + "\n";
    if (result.scan.headingEndMissing)
        report += "Статей без признака конца заголовка (не записаны): " +
                  std::to_string(result.scan.headingEndMissing) + "\n";
    WriteStdout(report);
    if (!result.sourceBackup.empty())
        std::fprintf(stderr, "dravik-cli: %s\n", SourceKeptMessage(result.sourceBackup).c_str());
    return 0;
}

}  // namespace dravik::cli
