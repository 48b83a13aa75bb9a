#include "builder/build_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "builder/output_types.h"
#include "builder/piece_passes.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "text/codepage.h"
#include "text/compare.h"

#include "builder/check_lines.h"
#include "builder/heading_limits.h"
#include "builder/unicode_road.h"

namespace dravik {

using namespace check;  // the pieces the checks share

std::vector<std::string> CheckUnicodeBuild(const UnicodeBuildRequest& request,
                                           const UnicodeBuildResult& result) {
    std::vector<std::string> lines;
    auto say = [&](const char* what, size_t n) { lines.push_back(what + std::to_string(n)); };
    size_t empty = static_cast<size_t>(result.scan.emptyHeadings);
    if (result.stardict) {
        const StarDictResult& sd = *result.stardict;
        say("Записей в словаре StarDict: ", sd.entries);
        say("Синонимов (файл .syn): ", sd.synonyms);
        say("Повторов заголовков объединено: ", sd.mergedDuplicates);
        empty += sd.emptyHeadings;
        say("Статей с пустым заголовком (не записаны): ", empty);
        if (sd.cutHeadings)
            lines.push_back("Заголовков укорочено до 255 байт: " + std::to_string(sd.cutHeadings) +
                            FirstHeadingsOverBytes(result.headings, kStarDictHeadingBytes));
        if (sd.plainForSize)
            lines.push_back("Статьи не поместились в сжатый файл .dict.dz: записан несжатый " +
                            sd.dict.filename().string());
    } else if (result.mdict) {
        const MdictResult& md = *result.mdict;
        say("Записей в словаре MDict: ", md.entries);
        say("Переадресаций (@@@LINK=): ", md.links);
        say("Повторов заголовков объединено: ", md.mergedDuplicates);
        if (md.resources) say("Файлов в .mdd: ", md.resources);
        empty += md.emptyHeadings;
        say("Статей с пустым заголовком (не записаны): ", empty);
        for (const std::string& line : MdictFindings(md)) lines.push_back(line);
    } else if (empty) {
        say("Статей с пустым заголовком (не записаны): ", empty);
    }
    if (result.resources.files && !result.mdict)
        say("Файлов картинок и звуков записано при словаре: ", result.resources.files);
    if (result.resources.missing) lines.push_back(MissingResourcesLine(result.resources));
    // In plain text a "&#N;" is no markup: it is decoded all the same (the characters a source in
    // another encoding brought are written so at its load), and the user is told how many.
    if (result.plainText && result.scan.numericReferences)
        say("Ссылок &#N; в простом тексте прочитано как символы: ", result.scan.numericReferences);
    // A link whose anchor no article holds is written as its text.
    if (const LinkCount& links = result.scan.links; links.nowhere)
        lines.push_back(
            "Ссылок, которые не ведут ни к одной статье: " + std::to_string(links.nowhere) +
            ", например «" + links.example + "» в статье «" + links.exampleHeading + "»");
    if (result.scan.headingEndMissing)
        say("Статей без признака конца заголовка (не записаны): ",
            static_cast<size_t>(result.scan.headingEndMissing));
    // Text that no article took: the user sees how much, so that a marker or a joined source
    // that leaves out more than a preface shows.
    if (result.scan.outsideText)
        say("Знаков текста перед первой статьёй (не записаны): ", result.scan.outsideText);
    if (result.scan.hiddenText)
        say("Знаков в комментариях, скриптах, стилях и заголовках <title> внутри <body> "
            "(браузер их не показывает; не записаны): ",
            result.scan.hiddenText);
    // The user sees that the lines were read as paragraphs, and at which width.
    if (result.scan.joinedLines)
        lines.push_back(
            "Строк простого текста, перенесённых по ширине " + std::to_string(result.wrap.width) +
            " знаков, соединено в абзацы: " + std::to_string(result.scan.joinedLines) +
            " (строки как есть: --keep-lines, «Простой текст: не соединять перенесённые строки»)");
    // A spreadsheet that opens the CSV reads such a cell as a formula (=x gives #NAME?) unless
    // it was written as text.
    if (result.scan.formulaCells)
        say(request.csvTextCells
                ? "Ячеек CSV, что начинаются с =, +, - или @, записано с апострофом (таблицы "
                  "прочтут их как текст): "
                : "Ячеек CSV, что начинаются с =, +, - или @ (таблицы прочтут их как формулы; "
                  "текстом их пишет --csv-text-cells, «CSV: ячейки с =, +, -, @ как текст»): ",
            result.scan.formulaCells);
    if (!(request.stardict && request.stardict->mergeDuplicates) &&
        !(request.mdict && request.mdict->writer.mergeDuplicates))
        SayDuplicates(
            lines, result.headings.size(), [&](size_t i) { return result.headings[i]; },
            [](std::string_view h) { return std::string(h); }, BuildWorkers(request.jobs));
    const auto longHeadings =
        std::count_if(result.headings.begin(), result.headings.end(), [](std::string_view h) {
            return std::count_if(h.begin(), h.end(), [](char c) {
                       return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                   }) > static_cast<long>(kLongHeading);
        });
    Say(lines, "Заголовков длиннее 100 знаков: ", static_cast<long>(longHeadings));
    SayHeadingsPastReaders(lines, request, result.headings);
    // The short italic labels, most frequent first, for a table of abbreviations.
    if (const std::string labels = LabelsLine(result.labels); !labels.empty())
        lines.push_back(labels);
    if (request.abbreviations || !request.abbreviationsFile.empty())
        say("Помет отмечено по таблице сокращений: ", static_cast<size_t>(result.labelsMarked));
    return lines;
}

}  // namespace dravik
