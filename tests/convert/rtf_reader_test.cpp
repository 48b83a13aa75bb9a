// The RTF reader on hand-written input: what each construct gives as plain text and as styles,
// and what malformed input does.
#include "convert/rtf_reader.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
using test::W;

std::string Plain(std::string_view rtf) {
    return RtfPlainText(ReadRtf(rtf));
}

TEST(RtfReaderTest, PlainTextOfEachConstruct) {
    struct Case {
        const char* what;
        std::string rtf, text;
    } cases[] = {
        {"line ends in the file are not text", "{\\rtf1 a\r\nb\rc\nd}", "abcd"},
        {"paragraphs, line break, tab", "{\\rtf1 a\\par b\\line c\\tab d\\par}",
         "a\r\nb\r\nc\td\r\n"},
        {"a backslash before a line end is a paragraph mark", "{\\rtf1 a\\\r\nb}", "a\r\nb"},
        {"table cells and rows", "{\\rtf1 \\intbl x\\cell y\\cell\\row z}", "x\ty\t\r\nz"},
        {"control symbols", "{\\rtf1 \\{x\\}\\\\\\~y\\-z}", W("{x}\\\u00A0yz")},
        {"named characters", "{\\rtf1 \\emdash\\endash\\ldblquote\\rdblquote\\bullet}", W("—–“”•")},
        {"unknown control words are skipped with their parameter", "{\\rtf1 \\foo a\\bar-12 b}",
         "ab"},
        {"only the delimiting space is eaten", "{\\rtf1 \\b  a\\b0\\i x}", " ax"},
        {"text outside the document", "x{\\rtf1 a}y{\\rtf1 b}", "a"},
        {"a stray closing brace before the document", "}{\\rtf1 a}", "a"},
        {"destinations without text",
         "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\generator G;}"
         "{\\*\\anything {nested} text}{\\pict\\pngblip 89504e47}{\\header H}{\\footer F}"
         "{\\nonshppict{\\pict\\wmetafile8 0100}}{\\field{\\*\\fldinst HYPERLINK \"u\"}"
         "{\\fldrslt link}}.}",
         "link."},
        {"hex bytes in the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1\\'E2}",
         W("Абв")},
        {"hex bytes without a code page are Windows-1252", "{\\rtf1\\ansi \\'e9\\'80\\'93}",
         W("&#233;€“")},
        {"the font's character set wins over the document's",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset204 T;}{\\f1\\fcharset0 A;}"
         "{\\f2\\cpg1251 C;}}\\'c0{\\f1\\'c0}\\f2\\'c0\\plain\\'c0}",
         W("А&#192;АА")},
        {"a cut-off hex escape is no character", "{\\rtf1 a\\'4zb\\'", "azb"},
        {"raw 8-bit bytes in the code page", "{\\rtf1\\ansicpg1251 \xc6\xe8}", W("Жи")},
        {"\\u with its one fallback character", "{\\rtf1 \\u1040?\\u1041\\'3fx}", W("АБx")},
        {"\\uc2", "{\\rtf1\\uc2 \\u1040??x}", W("Аx")},
        {"\\uc0", "{\\rtf1\\uc0 \\u1040x}", W("Аx")},
        {"a control word counts as one fallback character", "{\\rtf1 \\u1040\\foo x}", W("Аx")},
        {"a brace ends the fallback", "{\\rtf1 {\\uc3\\u1040}xyz}", W("Аxyz")},
        {"\\uc is restored with its group", "{\\rtf1 {\\uc2 a}\\u1040?b}", W("aАb")},
        {"negative \\u", "{\\rtf1 \\u-3913?}", "&#61623;"},
        {"characters outside Windows-1251", "{\\rtf1 \\u937?\\u1488?}", "&#937;&#1488;"},
        {"a surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", "&#128512;"},
        {"a lone surrogate", "{\\rtf1 \\u-10179?x\\u-8704?}", "&#65533;x&#65533;"},
        {"\\bin data is skipped, braces and all", "{\\rtf1 a{\\pict\\bin5 }{\\\\}}b\\bin3 x}}c}",
         "abc"},
        {"\\bin longer than the input", "{\\rtf1 a\\bin999 xyz", "a"},
        {"truncated in a group", "{\\rtf1 {\\b ab", "ab"},
        {"truncated after a backslash", "{\\rtf1 a\\", "a"},
        {"truncated in a control word", "{\\rtf1 a\\u", "a"},
        {"no group at all", "plain text", ""},
        {"empty", "", ""},
    };
    // A failed row prints its description and the loop goes on, so one run shows every broken
    // construct.
    for (const Case& c : cases) EXPECT_EQ(Plain(c.rtf), c.text) << c.what;
}

TEST(RtfReaderTest, StylesFollowGroupsSwitchesAndPlain) {
    RtfDocument doc = ReadRtf(
        "{\\rtf1 a{\\b b{\\i c}d}\\b e\\b0 f\\i1 g\\plain h\\ul i\\ulnone j\\uldb k\\ul0 l"
        "\\ulw m\\ulc1 n\\par\\b\\i\\ul o}");
    // The flags stand in the order bold, italic, underline.
    const RtfStyle none, b{true, false, false}, bi{true, true, false}, i{false, true, false},
        u{false, false, true}, biu{true, true, true};
    // Neighbours of equal style are one entry: d gets bold from its group and e from a switch, yet
    // they are expected together as "de", and "mn" likewise.
    struct Run {
        std::u32string_view text;
        RtfStyle style;
    } runs[] = {{U"a", none}, {U"b", b}, {U"c", bi},   {U"de", b}, {U"f", none}, {U"g", i},
                {U"h", none}, {U"i", u}, {U"j", none}, {U"k", u},  {U"l", none}, {U"mn", u}};
    RtfDocument want;
    for (const Run& r : runs) want.Append(r.text, r.style);
    want.EndParagraph();
    want.Append(U"o", biu);
    EXPECT_EQ(doc, want);
}

// The count is one more than the paragraph marks, since whatever follows the last mark is a
// paragraph even when empty: \par\par gives 3. In the last row the \par inside \info adds nothing
// and \sect adds one, giving 2.
TEST(RtfReaderTest, ParagraphsOfTheDocument) {
    struct Case {
        std::string rtf;
        size_t paragraphs;
    } cases[] = {{"{\\rtf1 }", 1},
                 {"{\\rtf1 a}", 1},
                 {"{\\rtf1 a\\par }", 2},
                 {"{\\rtf1 \\par\\par}", 3},
                 {"{\\rtf1 {\\info\\par}\\sect x}", 2}};
    for (const Case& c : cases) {
        RtfDocument doc = ReadRtf(c.rtf);
        EXPECT_EQ(doc.paragraphs.size(), c.paragraphs) << c.rtf;
        // Two switches in a row, or a group without text, must not leave an empty run behind.
        for (const RtfParagraph& p : doc.paragraphs)
            for (const RtfRun& r : p.runs) EXPECT_FALSE(r.text.empty()) << c.rtf;
    }
}

TEST(RtfReaderTest, NestingUpToTheCapIsReadAndDeeperEndsTheReading) {
    // The brace before \rtf1 is the first level, hence depth - 1 more. Bold is set at the deepest
    // level, and z follows back at the first one.
    auto nested = [](size_t depth) {
        return "{\\rtf1 x" + std::string(depth - 1, '{') + "\\b y" + std::string(depth - 1, '}') +
               "z}";
    };
    EXPECT_EQ(Plain(nested(kRtfMaxDepth)), "xyz");
    EXPECT_EQ(ReadRtf(nested(kRtfMaxDepth)).paragraphs[0].runs.size(), 3u);  // z is not bold
    // One level too many ends the reading at that brace: x, read before it, is kept, while y and z
    // are lost although z stands at the first level.
    EXPECT_EQ(Plain(nested(kRtfMaxDepth + 1)), "x");
    EXPECT_EQ(Plain("{\\rtf1 x" + std::string(1000000, '{')), "x");
    // The first closing brace ends the document, and the rest lie outside it.
    EXPECT_EQ(Plain("{\\rtf1 x" + std::string(1000000, '}')), "x");
}

TEST(RtfReaderTest, ManyShortConstructsAreReadWhole) {
    std::string rtf = "{\\rtf1\\ansicpg1251 ";
    std::string want;
    for (int i = 0; i < 100000; ++i) {
        rtf += "{\\b\\'e0}\\u1041?{\\*\\x y}";
        want += W("аБ");
    }
    EXPECT_EQ(Plain(rtf + "}"), want);
}

TEST(RtfReaderTest, FilesThatAreNotRtfLoadAsPlainText) {
    test::TempDir dir;
    // Three kinds of line end and something that looks like a bold switch, to show that none of it
    // is interpreted.
    const std::string text = W("Строка\r\nвторая\nтретья\rи \\b {конец}\r\n");
    test::Spit(dir / "a.rtf", text);
    EXPECT_FALSE(IsRtf(text));
    RtfDocument doc = LoadRtfFile(dir / "a.rtf");
    // CR LF alone parts paragraphs here. The lone LF and CR stay inside the second one, and the
    // final CR LF opens an empty third, which is what lets the next check get the same bytes back.
    EXPECT_EQ(doc.paragraphs.size(), 3u);
    EXPECT_EQ(RtfPlainText(doc), text);
    // The extension is the same as before, so the content decides how a file is loaded.
    test::Spit(dir / "b.rtf", "{\\rtf1 {\\b x}}");
    EXPECT_TRUE(IsRtf(test::Slurp(dir / "b.rtf")));
    EXPECT_TRUE(LoadRtfFile(dir / "b.rtf").paragraphs[0].runs[0].style.bold);
    EXPECT_THROW(LoadRtfFile(dir / "none.rtf"), FileError);
}

TEST(RtfReaderTest, DocumentFromTextKeepsEveryByte) {
    std::string all;
    // Counting up never puts LF right after CR, so this run holds no paragraph end; the two CR LF
    // added below supply them, with an empty paragraph between. The counter is an int because a
    // char could not reach 256.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    all += "\r\n\r\n";
    EXPECT_EQ(RtfPlainText(DocumentFromText(all)), all);
}

}  // namespace
}  // namespace dravik
