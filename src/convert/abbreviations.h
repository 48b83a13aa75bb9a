// Abbreviations explained: the short italic labels of a dictionary ("уст.", "разг.", "n."),
// counted as the articles are converted, and a table of their meanings that the user gives, by
// which the DSL marks a label [p]label[/p] (with NAME_abrv.dsl beside it) and StarDict gives it
// a title="meaning".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "convert/html_text.h"

namespace dravik {

// A run's format bit beside RunFormat: the run is a label of the table of abbreviations
// (MarkLabels). Only a build given a table sets it; the writers that know no labels pass over it.
inline constexpr uint8_t kRunLabel = 32;

// A short italic label is the text of one italic run, blanks (and no-break spaces) at its ends
// left out, that
// - holds only letters, dots, hyphens and single blanks between its words;
// - begins with a letter and ends with a dot (an abbreviation: "уст.", "n.", "с.-х.", "и т. п.");
// - has at most kLabelWords words parted by blanks, each of at most kLabelWordLetters letters.
// Drawn from a real dictionary: of the underlined labels of Mueller's English-Russian dictionary
// (Debian's mueller7-dict) nearly all end with a dot and none has more than 8 letters to a
// word; its labels without a dot are the numbers of its homonyms (I, II, III), no labels. An
// italic word or phrase of the text itself (an example, a translation) rarely ends so.
inline constexpr size_t kLabelWords = 3;
inline constexpr size_t kLabelWordLetters = 8;
bool IsShortLabel(std::string_view utf8);

// The text of a run, blanks and no-break spaces at its ends left out.
std::string_view LabelText(std::string_view utf8);

// How often each short italic label was met.
using LabelCounts = std::unordered_map<std::string, long>;
// Counts the short italic labels of `rich` into `counts`.
void CountLabels(const RichText& rich, LabelCounts& counts);
void AddCounts(LabelCounts& sum, const LabelCounts& part);
// The labels most frequent first, those met as often by their text (bytes).
std::vector<std::pair<std::string, long>> ByFrequency(const LabelCounts& counts);
// The check's line: "Помет: N, например: уст. (1204), разг. (311), …", the `shown` most frequent
// named; empty for none.
inline constexpr size_t kLabelsShown = 10;
std::string LabelsLine(const LabelCounts& counts, size_t shown = kLabelsShown);

// The table of abbreviations: a UTF-8 text (a BOM at its start allowed) of lines "label TAB
// meaning", at LF or CR LF. Blanks at the ends of the label and of the meaning are left out;
// an empty line and one beginning with "#" say nothing; a label with an empty meaning (a line
// of the template not filled in) is left out.
struct Abbreviations {
    std::vector<std::pair<std::string, std::string>> entries;  // in the file's order
    std::unordered_map<std::string, size_t> index;             // label -> its entry
    // The meaning of an italic run's text (LabelText of it), or null when it is no label.
    const std::string* Meaning(std::string_view runText) const;
};
// Throws std::invalid_argument naming the line for a text that is no such table: a line
// without a tab, one with an empty label, a label given twice, or text that is no UTF-8.
Abbreviations ParseAbbreviations(std::string_view utf8);
// The table of a file: a file that cannot be read, or is no such table, is refused as a
// FileError saying so, before anything of a build is written.
Abbreviations ReadAbbreviations(const std::filesystem::path& file);

// The template of a table: a line of comment, then each label of `counts` most frequent first,
// followed by a tab and no meaning, each line ending in CR LF.
std::string AbbreviationsTemplate(const LabelCounts& counts);

// `rich` with each italic run whose text is a label of `table` marked kRunLabel, the blanks at
// the run's end split off into a run of the run's own format (so that only the label is
// marked). False, and `rich` unchanged, when it holds no such run. Counts the runs marked.
bool MarkLabels(RichText& rich, const Abbreviations& table, long& marked);
// Whether MarkLabels would mark a run of `rich`.
bool HoldsLabels(const RichText& rich, const Abbreviations& table);

// StarDict's HTML of an article (RichTextToHtml, HtmlInParts) with each italic label of the
// table given its meaning: "<i>уст.</i>" becomes "<i title="устаревшее">уст.</i>".
void TitleLabels(std::string& html, const Abbreviations& table);

// NAME_abrv.dsl of the DSL whose header names `name` and `languages`: each entry of `table` a
// card, the label its heading and its meaning its text (UTF-8; encoded as the DSL is).
std::string AbbreviationsDsl(std::string_view name, std::string_view indexLanguage,
                             std::string_view contentsLanguage, const Abbreviations& table);

}  // namespace dravik
