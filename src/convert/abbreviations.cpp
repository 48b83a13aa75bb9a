/*
 * Finds the short italic labels of a dictionary's articles and ties them to a table of their
 * meanings. CountLabels gathers candidates by the rules of IsShortLabel, and ByFrequency orders
 * them for the summary line and for a template whose filled-in form ParseAbbreviations reads back.
 * From then on the table alone decides what a label is: Meaning serves both MarkLabels, which
 * splits runs of rich text, and TitleLabels, which works on finished HTML, while AbbreviationsDsl
 * writes the table out. Counting and lookup both trim with LabelText, so their keys agree.
 */
#include "convert/abbreviations.h"

#include <algorithm>
#include <stdexcept>

#include "text/plain_text.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

// The code point of the UTF-8 character at `at` and its length; a byte that begins none gives
// 0xFFFD and 1 (a run's text is valid UTF-8; a table's is checked before).
char32_t CodePointAt(std::string_view s, size_t at, size_t& length) {
    const auto b = static_cast<unsigned char>(s[at]);
    // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // continuation byte or one from 0xF8 on matches nothing and leaves 0, which the next test
    // treats like a sequence cut off by the end of the text.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask drops the length bits: for n = 2 it is 0x1F. Bytes D0 96 give 0x10, then 0x10 << 6
    // | 0x16 = 0x416.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[at + k]);
        // Length 1 and not n, so the caller goes on with the very next byte, which may begin a
        // good character.
        if ((t & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    length = n;
    return c;
}

// A letter of a label: Latin, and every character from U+00C0 on that is no sign (× ÷), no
// punctuation or symbol of U+2000-U+2BFF and no CJK punctuation; Cyrillic, Greek and the
// other alphabets all are.
bool IsLetter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || c == 0xFFFD) return false;
    if (c >= 0x300 && c < 0x370) return false;  // combining marks: kept, not counted
    return !(c >= 0x2000 && c < 0x2C00) && !(c >= 0x3000 && c < 0x3040);
}

// Lets IsShortLabel pass stress marks and other accents without counting them as letters.
bool IsCombining(char32_t c) {
    return c >= 0x300 && c < 0x370;
}

bool IsBlank(char32_t c) {
    return c == ' ' || c == 0xA0;
}

// Escapes the characters that mean something in a DSL heading or card with "\", as the DSL
// writer does: ( ) only in a heading.
void AppendDslEscaped(std::string_view s, bool heading, std::string& out) {
    // Going byte by byte is enough for UTF-8: the escaped characters are all ASCII, and bytes of
    // longer sequences are 0x80 or above.
    for (const char c : s) {
        if (c == '\\' || c == '[' || c == ']' || c == '{' || c == '}' || c == '@' || c == '~' ||
            c == '#' || c == '<' || c == '>' || c == '^' || (heading && (c == '(' || c == ')')))
            out += '\\';
        out += c;
    }
}

// Blanks, tabs and no-break spaces at both ends left out.
std::string_view Trimmed(std::string_view s) {
    // LabelText strips blanks but not tabs, so the two steps repeat until a pass removes nothing;
    // a mix such as blank, tab, blank needs more than one pass. An empty view never enters the
    // loop.
    for (std::string_view was; was != s;) {
        was = s;
        s = LabelText(s);
        while (!s.empty() && s.front() == '\t') s.remove_prefix(1);
        while (!s.empty() && s.back() == '\t') s.remove_suffix(1);
    }
    return s;
}

// Sets badAt to the first bad byte, and only when it returns false.
bool ValidUtf8(std::string_view s, size_t& badAt) {
    for (size_t at = 0; at < s.size();) {
        size_t n = 0;
        const char32_t c = CodePointAt(s, at, n);
        // A real U+FFFD in the text decodes to the same value as an error, so its three bytes are
        // compared to tell them apart.
        if (c == 0xFFFD && s.compare(at, 3, "\xEF\xBF\xBD") != 0) {
            badAt = at;
            return false;
        }
        at += n;
    }
    return true;
}

}  // namespace

// Returns a part of the same buffer, never a copy; MarkLabels computes offsets from its pointer.
// The no-break space takes two bytes in UTF-8, so it is removed as a pair. Text made of blanks
// alone gives an empty view.
std::string_view LabelText(std::string_view utf8) {
    for (;;) {
        if (!utf8.empty() && utf8.front() == ' ')
            utf8.remove_prefix(1);
        else if (utf8.starts_with("\xC2\xA0"))
            utf8.remove_prefix(2);
        else
            break;
    }
    for (;;) {
        if (!utf8.empty() && utf8.back() == ' ')
            utf8.remove_suffix(1);
        else if (utf8.ends_with("\xC2\xA0"))
            utf8.remove_suffix(2);
        else
            break;
    }
    return utf8;
}

// A label begins with a letter, ends with a full stop and has at most kLabelWords words of at most
// kLabelWordLetters letters, parted by single blanks. Blanks around it don't matter, since it is
// trimmed first.
bool IsShortLabel(std::string_view utf8) {
    const std::string_view s = LabelText(utf8);
    if (s.empty() || s.back() != '.') return false;
    // Starts at 1 because the text isn't empty; each blank opens another word, so "a. b." has two.
    // Only a blank resets `letters`: "a.b." is one word with two letters.
    size_t words = 1, letters = 0;
    bool blankBefore = false;
    for (size_t at = 0; at < s.size();) {
        size_t n = 0;
        const char32_t c = CodePointAt(s, at, n);
        if (at == 0 && !IsLetter(c)) return false;
        if (IsBlank(c)) {
            if (blankBefore) return false;  // words are parted by one blank
            blankBefore = true;
            if (++words > kLabelWords) return false;
            letters = 0;
        } else {
            blankBefore = false;
            if (IsLetter(c)) {
                if (++letters > kLabelWordLetters) return false;
            } else if (c != '.' && c != '-' && !IsCombining(c)) {
                // Digits, commas, brackets and the like end the test, so an italic phrase with
                // such signs isn't counted as a label.
                return false;
            }
        }
        at += n;
    }
    return true;
}

// Adds to the counts already there, so one map can gather many texts. The key is the trimmed text:
// the same label with and without a blank at its end counts as one.
void CountLabels(const RichText& rich, LabelCounts& counts) {
    for (const RichText::Run& run : rich.runs) {
        if (!(run.format & kRunItalic)) continue;
        const std::string_view text = rich.TextOf(run);
        if (IsShortLabel(text)) ++counts[std::string(LabelText(text))];
    }
}

// A label new to `sum` starts from zero, so the order in which parts are added doesn't change the
// totals.
void AddCounts(LabelCounts& sum, const LabelCounts& part) {
    for (const auto& [label, n] : part) sum[label] += n;
}

std::vector<std::pair<std::string, long>> ByFrequency(const LabelCounts& counts) {
    std::vector<std::pair<std::string, long>> list(counts.begin(), counts.end());
    // Equal counts are ordered by the label's bytes; without that the order of ties would depend
    // on the map and the sort.
    std::ranges::sort(list, [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return list;
}

// Empty when there are no labels. The number is that of different labels, not of their uses; with
// three labels and `shown` 2 the line lists two and ends in ", …".
std::string LabelsLine(const LabelCounts& counts, size_t shown) {
    if (counts.empty()) return {};
    const auto list = ByFrequency(counts);
    std::string line = "Помет: " + std::to_string(list.size()) + ", например: ";
    for (size_t k = 0; k < std::min(shown, list.size()); ++k)
        line += (k ? ", " : "") + list[k].first + " (" + std::to_string(list[k].second) + ")";
    if (list.size() > shown) line += ", …";
    return line;
}

// Null when the table lacks the label. The pointer leads into `entries`, so it holds only while
// the table is neither changed nor destroyed.
const std::string* Abbreviations::Meaning(std::string_view runText) const {
    const auto at = index.find(std::string(LabelText(runText)));
    return at == index.end() ? nullptr : &entries[at->second].second;
}

// One label a line, a tab, then its meaning. The first broken line throws std::invalid_argument
// with its number, so a partly read table is never returned.
Abbreviations ParseAbbreviations(std::string_view utf8) {
    // A byte order mark left in place would become part of the first label, or hide the "#" of a
    // comment on the first line.
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    size_t bad = 0;
    if (!ValidUtf8(utf8, bad)) {
        const long line = 1 + std::count(utf8.begin(), utf8.begin() + static_cast<long>(bad), '\n');
        throw std::invalid_argument("строка " + std::to_string(line) +
                                    ": текст не в кодировке UTF-8");
    }
    Abbreviations table;
    std::unordered_map<std::string, long> lineOf;
    long number = 0;
    for (size_t from = 0; from < utf8.size();) {
        // A last line without a line end is taken up to the end of the text; `from` then lies past
        // the size and the loop ends.
        const size_t end = std::min(utf8.find('\n', from), utf8.size());
        std::string_view line = utf8.substr(from, end - from);
        from = end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // "#" marks a comment only as the very first character; after a blank it belongs to the
        // label.
        if (Trimmed(line).empty() || line.starts_with('#')) continue;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            throw std::invalid_argument("строка " + std::to_string(number) +
                                        ": нет табуляции между пометой и расшифровкой");
        // Only the first tab divides the line, so later tabs inside the meaning stay in it.
        std::string label(Trimmed(line.substr(0, tab)));
        const std::string_view meaning = Trimmed(line.substr(tab + 1));
        if (label.empty())
            throw std::invalid_argument("строка " + std::to_string(number) +
                                        ": помета перед табуляцией пуста");
        // Recorded before the test for an empty meaning, so a label given twice is refused even
        // when one of its lines has none. On a duplicate emplace keeps the first line's number,
        // which the message needs.
        const auto [was, added] = lineOf.emplace(label, number);
        if (!added)
            throw std::invalid_argument("помета «" + label + "» дважды: в строках " +
                                        std::to_string(was->second) + " и " +
                                        std::to_string(number));
        // Lines of the template that nobody filled in are passed over, not refused.
        if (meaning.empty()) continue;
        // The size before the insertion is the new entry's position, and the label is copied here
        // before the next line moves it away, so the two lines can't change places.
        table.index.emplace(label, table.entries.size());
        table.entries.emplace_back(std::move(label), std::string(meaning));
    }
    return table;
}

Abbreviations ReadAbbreviations(const std::filesystem::path& file) {
    std::error_code ec;
    // A folder gets a message of its own. A missing file isn't a folder either, so it goes on to
    // ReadText and its error is reworded below.
    if (std::filesystem::is_directory(file, ec))
        throw FileError(file, "Таблица сокращений " + file.string() + " — это папка, а не файл");
    std::string text;
    try {
        text = ReadText(file);
    } catch (const FileError& e) {
        throw FileError(file, std::string("Таблица сокращений не прочитана: ") + e.what());
    }
    try {
        // The parser knows line numbers but not the file, so its exception is turned into a
        // FileError that names the file; callers then have one type to catch.
        return ParseAbbreviations(text);
    } catch (const std::invalid_argument& e) {
        throw FileError(file, "Таблица сокращений " + file.string() + " не прочитана: " + e.what() +
                                  " (нужны строки «помета<TAB>расшифровка» в UTF-8)");
    }
}

// ParseAbbreviations can read this as it stands: the first line is a comment, and each label has
// its tab but no meaning yet, so an unfilled template gives an empty table.
std::string AbbreviationsTemplate(const LabelCounts& counts) {
    std::string out =
        "# Пометы словаря, самые частые первыми: впишите расшифровку после табуляции; строки "
        "без расшифровки не используются\r\n";
    for (const auto& [label, n] : ByFrequency(counts)) out += label + "\t\r\n";
    return out;
}

// The same test as in MarkLabels, but it stops at the first label found and changes nothing.
bool HoldsLabels(const RichText& rich, const Abbreviations& table) {
    return !table.entries.empty() && std::ranges::any_of(rich.runs, [&](const RichText::Run& run) {
        return (run.format & kRunItalic) && table.Meaning(rich.TextOf(run)) != nullptr;
    });
}

// Returns false and leaves `rich` alone when no label is known; otherwise it rebuilds the runs and
// adds the number of labels to `marked`, which isn't reset.
bool MarkLabels(RichText& rich, const Abbreviations& table, long& marked) {
    auto isLabel = [&](const RichText::Run& run) {
        return (run.format & kRunItalic) && table.Meaning(rich.TextOf(run)) != nullptr;
    };
    if (!HoldsLabels(rich, table)) return false;
    std::vector<RichText::Run> runs;
    // Each label can turn one run into three; the reserve only saves some growing and sets no
    // limit.
    runs.reserve(rich.runs.size() + 8);
    // Runs are copied line by line into a new vector while the old one stays readable. A line's
    // old range is used up before its new one is stored, and a run outside the lines' ranges would
    // be lost.
    for (RichText::Line& line : rich.lines) {
        const size_t first = runs.size();
        for (size_t k = line.firstRun; k < line.endRun; ++k) {
            const RichText::Run run = rich.runs[k];
            if (!isLabel(run)) {
                runs.push_back(run);
                continue;
            }
            ++marked;
            const std::string_view text = rich.TextOf(run);
            const std::string_view label = LabelText(text);
            // Works because the label is a view into the run's own text. For the run 10-16 holding
            // " adj. " the label is 11-15, and the pieces are 10-11, 11-15 and 15-16.
            const size_t labelBegin = run.begin + static_cast<size_t>(label.data() - text.data());
            const size_t labelEnd = labelBegin + label.size();
            // Each piece keeps what else the run holds (its link).
            auto piece = [&](size_t begin, size_t end, uint8_t format) {
                RichText::Run cut = run;
                cut.begin = begin;
                cut.end = end;
                cut.format = format;
                runs.push_back(cut);
            };
            // Blanks around the label keep the run's old format and stay outside the mark; the
            // tests here and below avoid empty runs.
            if (labelBegin > run.begin) piece(run.begin, labelBegin, run.format);
            piece(labelBegin, labelEnd, static_cast<uint8_t>(run.format | kRunLabel));
            if (labelEnd < run.end) piece(labelEnd, run.end, run.format);
        }
        line.firstRun = first;
        line.endRun = runs.size();
    }
    rich.runs = std::move(runs);
    return true;
}

// Gives the <i> of each known label a title attribute with its meaning: <i>adj.</i> becomes <i
// title="...">adj.</i>. Only a bare "<i>" is looked for, so a tag that already has a title isn't
// matched again.
void TitleLabels(std::string& html, const Abbreviations& table) {
    if (table.entries.empty()) return;
    constexpr std::string_view kOpen = "<i>";
    std::string out;
    size_t copied = 0;
    for (size_t at = html.find(kOpen); at != std::string::npos; at = html.find(kOpen, at + 1)) {
        // The tags that RichTextToHtml opens inside <i>, then the run's text up to its closing.
        size_t p = at + kOpen.size();
        // Repeats until none of the three matches, so the tags may be nested in any order and
        // number.
        for (bool more = true; more;) {
            more = false;
            for (std::string_view inner : {"<u>", "<sub>", "<sup>"})
                if (html.compare(p, inner.size(), inner) == 0) {
                    p += inner.size();
                    more = true;
                }
        }
        // The text up to the next tag must be the whole label; an <i> with longer text finds no
        // meaning and is left as it is.
        const size_t textEnd = html.find('<', p);
        if (textEnd == std::string::npos) break;
        const std::string* meaning = table.Meaning(std::string_view(html).substr(p, textEnd - p));
        if (!meaning) continue;
        // Copies up to and including "<i"; the ">" stays for the next copy, so the attribute lands
        // inside the tag.
        out.append(html, copied, at + 2 - copied);  // "<i"
        out += " title=\"";
        AppendMarkupEscaped(*meaning, out);
        out += '"';
        copied = at + 2;
    }
    // Any insertion moves `copied` to 2 or more, so 0 means there was none and `html` needs no
    // rebuilding.
    if (copied == 0) return;
    out.append(html, copied, std::string::npos);
    html = std::move(out);
}

std::string AbbreviationsDsl(std::string_view name, std::string_view indexLanguage,
                             std::string_view contentsLanguage, const Abbreviations& table) {
    std::string oneLine(name);
    // The name stands in quotes on a single header line: a line end or a double quote in it would
    // break the header, so they become a blank and an apostrophe.
    for (char& c : oneLine)
        if (c == '\r' || c == '\n' || c == '"') c = c == '"' ? '\'' : ' ';
    std::string out = "#NAME \"" + oneLine + "\"\r\n#INDEX_LANGUAGE \"" +
                      std::string(indexLanguage) + "\"\r\n#CONTENTS_LANGUAGE \"" +
                      std::string(contentsLanguage) + "\"\r\n\r\n";
    for (const auto& [label, meaning] : table.entries) {
        // The label is a heading, where parentheses are escaped too; in the meaning they stay
        // plain. The tab after the line end marks the meaning as the card's body, and without it
        // the line would be read as another heading.
        AppendDslEscaped(label, true, out);
        out += "\r\n\t";
        AppendDslEscaped(meaning, false, out);
        out += "\r\n";
    }
    return out;
}

}  // namespace dravik
