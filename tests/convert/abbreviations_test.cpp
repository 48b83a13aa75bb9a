// Abbreviations explained: which italic runs are short labels, their count and the check's line,
// the table of abbreviations and its template, and the labels marked for the DSL and StarDict.
#include "convert/abbreviations.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
using test::W;

// The cases sit on both sides of each limit: three words pass and four do not, eight letters to a
// word pass and nine do not. Letters are counted rather than bytes, as eight Cyrillic letters take
// sixteen bytes in UTF-8. The final dot is required, but blanks after it are ignored.
TEST(Abbreviations, AShortLabelIsAnAbbreviationOfFewShortWords) {
    struct Case {
        const char* label;
        std::string text;
        bool isLabel;
    } cases[] = {
        {"a Russian label", "уст.", true},
        {"a Latin one", "n.", true},
        {"one letter", "м.", true},
        {"hyphened parts", "с.-х.", true},
        {"three words", "и т. п.", true},
        {"two words, the blank after the run", "обыкн. pl. ", true},
        {"blanks and a no-break space at the ends", " \xC2\xA0разг.\xC2\xA0 ", true},
        {"eight letters to a word", "полиграф.", true},
        {"nine", "полиграфи.", false},
        {"an accent mark counts no letter", "у\xCC\x81ст.", true},
        {"no dot at the end: a word of the text", "уст", false},
        {"a homonym's number", "II", false},
        {"four words", "a b. c. d.", false},
        {"two blanks between words", "и  т.", false},
        {"a digit", "1a.", false},
        {"begins with a dot", ".n.", false},
        {"a comma", "n., v.", false},
        {"a sentence of the text", "see the long example phrase.", false},
        {"empty", "", false},
        {"blanks only", "  ", false},
    };
    // EXPECT rather than ASSERT, so one wrong case does not hide those after it.
    for (const Case& c : cases) EXPECT_EQ(IsShortLabel(c.text), c.isLabel) << c.label;
}

// Only whole italic runs count, most frequent first, ties by their text.
TEST(Abbreviations, TheCheckNamesTheMostFrequentLabelsFirst) {
    LabelCounts counts;
    // Counted here: "разг." twice, "уст.", "n." inside bold and "v." inside underline. Passed
    // over: "уст. и", which does not end with a dot, "a", whose dot is outside the italics, and
    // "adj.", which is only bold.
    CountLabels(HtmlToRichText(W("<i>разг.</i> a <i>уст.</i> b <i>разг.</i> <b><i>n.</i></b> "
                                 "<i>уст. и</i> <u><i>v.</i></u> <i>a</i>. <b>adj.</b>")),
                counts);
    // A second call adds to the same counts, bringing "разг." to 3 and "уст." and "n." to 2 each.
    CountLabels(HtmlToRichText(W("<p><i>уст.</i>, <i>разг.</i><br><i>n.</i> <b>в</b>")), counts);
    EXPECT_EQ(counts, (LabelCounts{{"разг.", 3}, {"уст.", 2}, {"n.", 2}, {"v.", 1}}));
    // "n." comes before "уст." at the same count because Latin letters sort before Cyrillic ones.
    EXPECT_EQ(LabelsLine(counts), "Помет: 4, например: разг. (3), n. (2), уст. (2), v. (1)");
    // The limit shortens the examples only: the total stays 4, and the ellipsis tells that labels
    // were left out.
    EXPECT_EQ(LabelsLine(counts, 2), "Помет: 4, например: разг. (3), n. (2), …");
    EXPECT_EQ(LabelsLine({}), "");
    LabelCounts more;
    AddCounts(more, counts);
    // 1 + 5 puts "v." at 6, ahead of "разг." with 3, so the order has to come from the sums.
    AddCounts(more, {{"v.", 5}});
    EXPECT_EQ(ByFrequency(more).front(), (std::pair<std::string, long>{"v.", 6}));
}

TEST(Abbreviations, TheTableIsReadAsItsLinesSay) {
    // One input holds what the reader tolerates: a byte order mark, a comment, an empty line, both
    // kinds of line end and blanks around either field. Only the first tab separates; a later one
    // stays in the meaning, unless it is at the end, where it is trimmed.
    const Abbreviations t = ParseAbbreviations(
        "\xEF\xBB\xBF# comment\r\nуст.\tустаревшее\r\n\r\n n. \t noun \t\r\nразг.\t\n"
        "v.\tverb\tform\n");
    EXPECT_EQ(t.entries, (std::vector<std::pair<std::string, std::string>>{
                             {"уст.", "устаревшее"}, {"n.", "noun"}, {"v.", "verb\tform"}}));
    // The lookup ignores the blank behind a label, since italic runs often carry one. ASSERT stops
    // the test before a null pointer is dereferenced on the next line.
    ASSERT_NE(t.Meaning("n. "), nullptr);
    EXPECT_EQ(*t.Meaning("n. "), "noun");
    EXPECT_EQ(t.Meaning("разг."), nullptr);  // not filled in
    // Lookup is case-sensitive.
    EXPECT_EQ(t.Meaning("N."), nullptr);
    EXPECT_TRUE(ParseAbbreviations("").entries.empty());

    // Lines are counted from 1, and a repeated label is reported with both of its lines.
    struct Refused {
        const char* label;
        std::string text, message;
    } refused[] = {
        {"no tab", "уст.\tустаревшее\nразг. разговорное\n",
         "строка 2: нет табуляции между пометой и расшифровкой"},
        {"no label", "\tустаревшее", "строка 1: помета перед табуляцией пуста"},
        {"a label twice", "a.\tx\nb.\ty\na.\tz\n", "помета «a.» дважды: в строках 1 и 3"},
        {"no UTF-8", "a.\tx\nb.\t\xE0\xF1\xF2\n", "строка 2: текст не в кодировке UTF-8"},
    };
    for (const Refused& r : refused) {
        try {
            ParseAbbreviations(r.text);
            // Reached only when nothing was thrown; it records the failure and the loop goes on.
            ADD_FAILURE() << r.label;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.message) << r.label;
        }
    }
}

// The template lists the labels counted; filled in, it is the table.
TEST(Abbreviations, TheTemplateFilledInIsTheTable) {
    const LabelCounts counts{{"уст.", 2}, {"n.", 5}, {"разг.", 2}};
    const std::string tmpl = AbbreviationsTemplate(counts);
    // Skips the template's first line, a comment, and compares the rest: most frequent first,
    // equal counts by text, each label followed by a tab and nothing else.
    EXPECT_EQ(tmpl.substr(tmpl.find("\r\n") + 2), "n.\t\r\nразг.\t\r\nуст.\t\r\n");
    EXPECT_TRUE(tmpl.starts_with("# "));
    EXPECT_TRUE(ParseAbbreviations(tmpl).entries.empty());  // nothing filled in yet
    // The tab in the pattern ties the replacement to the label's own line. "разг." is left
    // unfilled on purpose and must be absent from the table read back.
    std::string filled = ReplaceAll(tmpl, "n.\t", "n.\tnoun");
    filled = ReplaceAll(filled, "уст.\t", "уст.\tустаревшее");
    const Abbreviations t = ParseAbbreviations(filled);
    EXPECT_EQ(t.entries, (std::vector<std::pair<std::string, std::string>>{
                             {"n.", "noun"}, {"уст.", "устаревшее"}}));
}

// A missing file, a folder and a malformed table all have to surface as FileError. The parser
// itself throws std::invalid_argument, so its message must arrive wrapped, with the path in front
// and the hint about the format behind.
TEST(Abbreviations, AFileThatIsNoTableIsRefusedNamingIt) {
    test::TempDir dir;
    test::Spit(dir / "bad.txt", "уст. устаревшее\n");
    const std::string what = "(нужны строки «помета<TAB>расшифровка» в UTF-8)";
    struct Case {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {dir / "none.txt", "Таблица сокращений не прочитана: Не удалось прочитать файл " +
                               (dir / "none.txt").string()},
        {dir.Path(), "Таблица сокращений " + dir.Path().string() + " — это папка, а не файл"},
        {dir / "bad.txt", "Таблица сокращений " + (dir / "bad.txt").string() +
                              " не прочитана: строка 1: нет табуляции между пометой и "
                              "расшифровкой " +
                              what},
    };
    for (const Case& c : cases) {
        try {
            ReadAbbreviations(c.file);
            ADD_FAILURE() << c.file;
        } catch (const FileError& e) {
            // Only the beginning is compared, which leaves room for further detail after it.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
}

// A label is marked without the blank behind it; nothing else of the text changes.
TEST(Abbreviations, LabelsOfTheTableAreMarkedAndTitled) {
    // "разг." is missing from this table, so its run must stay unmarked. The meaning of "n." has
    // quotes, angle brackets and an ampersand to show the escaping in the title attribute.
    const Abbreviations table = ParseAbbreviations("уст.\tустаревшее\nn.\tnoun \"<x>\" & y\n");
    RichText rich =
        HtmlToRichText(W("<i>уст.</i> слово <b><i>n.</i></b><br><i>разг.</i> <b>n</b>"));
    // Marking changes `rich` in place, so the copy is what the text, the plain form and the HTML
    // are checked against.
    const RichText before = rich;
    long marked = 0;
    ASSERT_TRUE(HoldsLabels(rich, table));
    ASSERT_TRUE(MarkLabels(rich, table, marked));
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(rich.text, before.text);
    std::vector<std::pair<std::string, int>> runs;
    for (const RichText::Run& run : rich.runs) runs.emplace_back(rich.TextOf(run), run.format);
    // The run "уст. " is split in two: the label gets the flag, and its blank stays a plain italic
    // run. The flag is added to the formats already there, so "n." keeps both bold and italic.
    EXPECT_EQ(runs,
              (std::vector<std::pair<std::string, int>>{{"уст.", kRunItalic | kRunLabel},
                                                        {" ", kRunItalic},
                                                        {"слово ", 0},
                                                        {"n.", kRunBold | kRunItalic | kRunLabel},
                                                        {"разг. ", kRunItalic},
                                                        {"n", kRunBold}}));
    EXPECT_EQ(RichTextToPlain(rich), RichTextToPlain(before));
    // One label is not in the table and the other is not italic, so nothing is marked and the call
    // returns false.
    RichText none = HtmlToRichText(W("<i>разг.</i> уст."));
    EXPECT_FALSE(MarkLabels(none, table, marked));

    // Titles are put into HTML made from the unmarked copy, so TitleLabels finds the labels
    // without the run flags. Here the blank stays inside the italic element.
    std::string html = RichTextToHtml(before);
    TitleLabels(html, table);
    EXPECT_EQ(html,
              "<i title=\"устаревшее\">уст. </i>слово <b><i title=\"noun &quot;&lt;x&gt;&quot; "
              "&amp; y\">n.</i></b><br><i>разг. </i><b>n</b>");
    // The label is recognised through the nested underline. The second run has no dot, and the
    // third is never closed, so both are left as they are.
    std::string underlined = "<i><u>уст.</u></i><i>уст</i><i>уст.";
    TitleLabels(underlined, table);
    EXPECT_EQ(underlined, "<i title=\"устаревшее\"><u>уст.</u></i><i>уст</i><i>уст.");
}

TEST(Abbreviations, TheAbbreviationsDslHasACardForEachLabel) {
    // The label without a meaning gets no card. The brackets and the number sign in the second
    // line must come out escaped, in the heading as well as in the text.
    const Abbreviations table =
        ParseAbbreviations("уст.\tустаревшее\n(p.)\tpast [tense] #1\nразг.\t\n");
    // The name stands between double quotes in the header, so quotes inside it become apostrophes.
    EXPECT_EQ(AbbreviationsDsl("Мой \"словарь\"", "Russian", "English", table),
              "#NAME \"Мой 'словарь'\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n"
              "#CONTENTS_LANGUAGE \"English\"\r\n\r\nуст.\r\n\tустаревшее\r\n"
              "\\(p.\\)\r\n\tpast \\[tense\\] \\#1\r\n");
}

}  // namespace
}  // namespace dravik
