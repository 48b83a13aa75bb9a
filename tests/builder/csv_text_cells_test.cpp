// The Unicode CSV's fields that spreadsheets read as formulas: counted in the check, and with
// csvTextCells written behind an apostrophe so that spreadsheets keep them as text.
#include <gtest/gtest.h>

#include <algorithm>

#include "builder/build_check.h"
#include "builder/unicode_road.h"
#include "formats/unicode/unicode_writers.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::W;

// Both helpers get the same text, so the count and the apostrophe can't drift apart: in the rows
// where formula is false, plain and textCell are equal. Only the start of the field decides, so
// "a=b-c" and " =x" stay as they are.
TEST(CsvTextCells, AFieldThatBeginsAsAFormulaGetsAnApostrophe) {
    struct Case {
        const char* what;
        std::string text;
        bool formula;
        // plain is CsvField without its flag, textCell with it. The apostrophe goes inside the
        // enclosing quotes and the text's own quotes are still doubled: ="a" becomes "'=""a""".
        std::string plain, textCell;
    } cases[] = {
        {"an equals sign", "=SUM(A1)", true, "\"=SUM(A1)\"", "\"'=SUM(A1)\""},
        {"a plus", "+7 495", true, "\"+7 495\"", "\"'+7 495\""},
        {"a minus", "-x", true, "\"-x\"", "\"'-x\""},
        {"an at sign", "@home", true, "\"@home\"", "\"'@home\""},
        {"a quote after it, doubled", "=\"a\"", true, "\"=\"\"a\"\"\"", "\"'=\"\"a\"\"\""},
        {"inside the text", "a=b-c", false, "\"a=b-c\"", "\"a=b-c\""},
        {"behind a blank", " =x", false, "\" =x\"", "\" =x\""},
        {"an apostrophe already", "'=x", false, "\"'=x\"", "\"'=x\""},
        {"empty", "", false, "\"\"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvFormulaLike(c.text), c.formula) << c.what;
        EXPECT_EQ(CsvField(c.text), c.plain) << c.what;
        EXPECT_EQ(CsvField(c.text, true), c.textCell) << c.what;
    }
}

// An article given in parts (a long one) is written and counted as the whole.
TEST(CsvTextCells, AnArticleInPartsIsWrittenAndCountedAsTheWhole) {
    // Four cells count: the headings =x and @a and the bodies that begin with -один and =SUM(1).
    // The =b on a body's second line adds nothing, because a cell has just one beginning, and an
    // empty body is no formula.
    const std::pair<std::string, std::string> articles[] = {
        {"=x", "-один\r\nдва"}, {"ok", "=SUM(1)\r\n=b"}, {"@a", "текст"}, {"b", ""}};
    // The count must be 4 in both modes: it tells how many fields begin as formulas, whether or
    // not they get an apostrophe.
    for (bool textCells : {false, true}) {
        UnicodeWriter whole(UnicodeOutput::Csv, textCells), parts(UnicodeOutput::Csv, textCells);
        for (const auto& [heading, body] : articles) {
            RichText rich;
            PlainToRichText(W(body), rich);
            whole.Add(heading, rich);
            // Begin, the parts and End together stand for one Add. Only the start of the body may
            // be judged: a later part that happened to begin with = or - would otherwise get an
            // apostrophe in mid-cell and raise the count above 4.
            parts.Begin(heading);
            RichText scratch;
            PlainToRichTextInParts(W(body), scratch, 2,
                                   [&](const RichText& part, bool on) { parts.Part(part, on); });
            parts.End();
        }
        EXPECT_EQ(parts.Body(), whole.Body()) << textCells;
        EXPECT_EQ(whole.FormulaCells(), 4u);
        EXPECT_EQ(parts.FormulaCells(), 4u);
    }
    // The loop only compares two writers with each other and would pass if both erred alike, so
    // one short output is pinned byte for byte, header row included.
    UnicodeWriter csv(UnicodeOutput::Csv, true);
    RichText minus;
    PlainToRichText(W("-один"), minus);
    csv.Add("=x", minus);
    EXPECT_EQ(csv.Body(), "headword,definition\r\n\"'=x\",\"'-один\"\r\n");
}

// The source text reaches the build through viewText and is not written to disk. The folder and
// srcName decide where the output lands: s.htm in dir gives s.csv, or s.txt for the table.
class CsvTextCellsBuild : public ::testing::Test {
  protected:
    // The two CSV requests differ in textCells alone, so a difference between their files comes
    // from that option.
    UnicodeBuildRequest Request(bool textCells) {
        UnicodeBuildRequest r;
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("csv"));
        r.name = "Словарь";
        r.startMarker = W("<p><b>");
        r.endMarker = W("</b>");
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        r.viewText = source;
        r.csvTextCells = textCells;
        return r;
    }
    // Four of the eight cells begin as formulas: =ROUND, -ism, +суффикс and @зверёк. The article
    // дом has none and must come out the same in both modes.
    const std::string source =
        W("<body><p><b>=ROUND</b> округление<p><b>-ism</b> +суффикс<p><b>ёж</b> @зверёк"
          "<p><b>дом</b> жильё</body>");
    test::TempDir dir;
    test::RecordingProgress progress;
};

TEST_F(CsvTextCellsBuild, TheCheckCountsThemAndTheOptionWritesThemAsText) {
    const UnicodeBuildRequest plain = Request(false);
    const UnicodeBuildResult asIs = BuildUnicode(plain, progress);
    EXPECT_EQ(Slurp(dir / "s.csv"),
              "headword,definition\r\n\"=ROUND\",\"округление\"\r\n\"-ism\",\"+суффикс\"\r\n"
              "\"ёж\",\"@зверёк\"\r\n\"дом\",\"жильё\"\r\n");
    EXPECT_EQ(asIs.scan.formulaCells, 4u);
    // The check takes its number from the build's result and its wording from the request's
    // option. The whole line is compared, so a change of the message must be made here too; other
    // lines of the check are allowed beside it.
    const std::vector<std::string> warned = CheckUnicodeBuild(plain, asIs);
    EXPECT_NE(
        std::find(
            warned.begin(), warned.end(),
            "Ячеек CSV, что начинаются с =, +, - или @ (таблицы прочтут их как "
            "формулы; текстом их пишет --csv-text-cells, «CSV: ячейки с =, +, -, @ как текст»): 4"),
        warned.end());

    // This build writes s.csv again over the first one, so the first file has to be read before
    // this point.
    const UnicodeBuildRequest text = Request(true);
    const UnicodeBuildResult asText = BuildUnicode(text, progress);
    EXPECT_EQ(Slurp(dir / "s.csv"),
              "headword,definition\r\n\"'=ROUND\",\"округление\"\r\n\"'-ism\",\"'+суффикс\"\r\n"
              "\"ёж\",\"'@зверёк\"\r\n\"дом\",\"жильё\"\r\n");
    const std::vector<std::string> told = CheckUnicodeBuild(text, asText);
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Ячеек CSV, что начинаются с =, +, - или @, записано с апострофом "
                        "(таблицы прочтут их как текст): 4"),
              told.end());
}

// The other outputs write their text as ever and count nothing.
TEST_F(CsvTextCellsBuild, OtherOutputsCountNothing) {
    // csvTextCells stays on while the output becomes the table, which shows that the option
    // touches CSV alone: the same four cells are written without an apostrophe and not counted.
    UnicodeBuildRequest r = Request(true);
    r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("table"));
    const UnicodeBuildResult table = BuildUnicode(r, progress);
    EXPECT_EQ(table.scan.formulaCells, 0u);
    EXPECT_EQ(Slurp(dir / "s.txt"),
              "=ROUND\tокругление\n-ism\t+суффикс\nёж\t@зверёк\nдом\tжильё\n");
}

}  // namespace
}  // namespace dravik
