// The tag table, ConvertRtfPiece on hand-written files, and ConvertTextPiece.
#include <gtest/gtest.h>

#include "convert/text_to_html.h"
#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
using test::W;

TEST(RtfTagTableTest, EachRowAndTheirOrder) {
    struct Case {
        std::string rtf, out;
    } cases[] = {
        {"{\\i\\f0 x}", "{<i>*</i>\\f0 x}"},  // a group opening with a switch: a marker
        {"a\\i0 b", "a</i> b"},
        {"a\\i0\\f0 b", "a</i>\\f0 b"},
        {"\\i b", "<i> b"},
        {"\\i\\f0 b", "<i>\\f0 b"},
        {"{\\b\\f0 x}", "{<b>*</b>\\f0 x}"},
        {"a\\b0 b", "a</b> b"},
        {"a\\b0\\f0 b", "a</b>\\f0 b"},
        {"\\b b", "<b> b"},
        {"\\b\\f0 b", "<b>\\f0 b"},
        {"{\\u\\f0 x}", "{<u>*</u>\\f0 x}"},
        {"a\\u0 b", "a</u> b"},
        {"a\\u0\\f0 b", "a</u>\\f0 b"},
        {"\\u b", "<u> b"},
        {"\\u\\f0 b", "<u>\\f0 b"},
        {"a\\par b", "a\\par <p>b"},
        {"\\i word\\i0 rest", "<i> word</i> rest"},
        {"a\\par\r\nb", "a\\par\r\nb"},                        // a line end after \par: no <p>
        {"\\ul x\\ulnone y\\ul0 ", "\\ul x\\ulnone y\\ul0 "},  // the standard underline words
        {"\\I x\\B0 y\\PAR z", "\\I x\\B0 y\\PAR z"},          // case-sensitive
        {"\\b\\i\\f0 x", "\\b<i>\\f0 x"},  // the italic row takes the backslash first
        {"\\u1040?\\uc1 \\b1 x", "\\u1040?\\uc1 \\b1 x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyRtfTagTable(c.rtf), c.out) << c.rtf;
}

// The table alone would turn "\b b" into "<b> b", but here the tag touches the letter, because the
// space was already read as a delimiter. Likewise the line end after \par in the first row does
// not prevent <p>. A \par at the very end gives CR LF without <p>, and a bold group cut off by the
// end of the file still gets its closing tag.
TEST(ConvertRtfPieceTest, HandWrittenFiles) {
    test::TempDir dir;
    struct Case {
        std::string what, bytes, html;
    } cases[] = {
        {"Windows-1251 bytes in a Cyrillic font, styles in groups",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Times New Roman;}}"
         "{\\colortbl;\\red0\\green0\\blue0;}\\pard\\plain\\f0 \\'c0\\'e1 {\\b\\'e6\\'e8\\'f0} "
         "{\\i\\'ea\\'f3\\'f0}\\par\r\n\\'c2\\u937\\'3f\\par}",
         W("Аб <b>жир</b> <i>кур</i>\r\n<p>В&#937;\r\n")},
        {"switches in the text", "{\\rtf1 a \\b b\\b0  c \\i d\\i0\\par e}",
         "a <b>b</b> c <i>d</i>\r\n<p>e"},
        {"underline keeps no tag", "{\\rtf1 {\\ul a} \\ul b\\ulnone}", "a b"},
        {"truncated", "{\\rtf1 a\\par {\\b b", "a\r\n<p><b>b</b>"},
        {"not RTF at all", W("Текст\nс \\b концом\r\n"), W("Текст\nс \\b концом\r\n")},
    };
    for (const Case& c : cases) {
        // Each row overwrites the same file, so the conversion has to follow the write directly.
        test::Spit(dir / "a.rtf", c.bytes);
        EXPECT_TRUE(test::SameBytes(ConvertRtfPiece(dir / "a.rtf"), c.html)) << c.what;
    }
    // A missing file is an error, not an empty result.
    EXPECT_THROW(ConvertRtfPiece(dir / "none.rtf"), FileError);
}

// Pairs are taken from the left: three CR LF give <p> for the first two and <br> for the third. A
// lone CR or LF is left as it stands, and so is LF CR, which is not a line end in this order.
TEST(ConvertTextPieceTest, LineEnds) {
    struct Case {
        std::string text, html;
    } cases[] = {
        {"a\r\n\r\n\r\nb", "a<p><br>b"},
        {"a\r\nb\r\n", "a<br>b<br>"},
        {"a\r\n\r\nb\r\n\r\n", "a<p>b<p>"},
        {"a\nb\n\nc", "a\nb\n\nc"},
        {"a\rb\r\rc", "a\rb\r\rc"},
        {"\n\r", "\n\r"},
        {"no line end", "no line end"},
        {"", ""},
        {W("Строка\r\n\r\nещё"), W("Строка<p>ещё")},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertTextPiece(c.text), c.html) << c.text;
}

}  // namespace
}  // namespace dravik
