// The RTF writer: its exact spelling, the round trip through the reader, and what the tag table
// makes of what it writes.
#include "convert/rtf_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "convert/rtf_reader.h"
#include "convert/text_to_html.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

const RtfStyle kNone, kB{true, false, false}, kI{false, true, false}, kU{false, false, true},
    kBI{true, true, false};

const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Times New "
    "Roman;}}\\uc1\\pard\\plain\\f0 ";

TEST(RtfWriterTest, Spelling) {
    RtfDocument doc;
    doc.Append(U"Аб ", kNone);
    doc.Append(U"x", kB);
    doc.Append(U"y", kBI);
    doc.Append(U"z", kI);
    doc.Append(U"\t\u2028{\\}\u03A9\U0001F600", kU);
    doc.EndParagraph();
    doc.Append(U"end", kB);
    doc.EndParagraph();
    EXPECT_EQ(WriteRtf(doc),
              kHeader +
                  "\\'c0\\'e1 \\b\\f0 x\\i\\f0 y\\i0\\f0\\b0\\f0\\i\\f0 z\\i0\\f0\\ul\\f0 \\tab "
                  "\\line \\'7b\\'5c\\'7d\\u937?\\u-10179?\\u-8704?\\ulnone\\f0\\par "
                  "\\b\\f0 end\\b0\\f0\\par}");
    RtfDocument one;
    one.Append(U"a", kI);
    EXPECT_EQ(WriteRtf(one), kHeader + "\\i\\f0 a\\i0\\f0}");
    EXPECT_EQ(WriteRtf(RtfDocument{}), kHeader + "}");
    EXPECT_EQ(WriteRtf(RtfDocument{{}}), kHeader + "}");
}

TEST(RtfWriterTest, ReaderGivesTheDocumentBack) {
    std::u32string every;
    for (char32_t c = 0; c < 0x500; ++c) every.push_back(c);
    every += U"\u2028\u2116\uFFFD\U0010FFFF\u0098";
    RtfDocument doc;
    doc.Append(every, kNone);
    const RtfStyle styles[] = {
        kNone, kB, kI, kU, kBI, {true, true, true}, {false, true, true}, {true, false, true}};
    for (const RtfStyle& a : styles) {
        doc.EndParagraph();
        for (const RtfStyle& b : styles) {
            doc.Append(U"x", a);
            doc.Append(U"\\par {\\i\\ y", b);
        }
    }
    doc.EndParagraph();
    doc.EndParagraph();
    EXPECT_EQ(ReadRtf(WriteRtf(doc)), doc);
}

// The HTML that the tag table makes of the writer's RTF is properly nested, and every character
// stands inside exactly the tags of its styles.
::testing::AssertionResult TagsMatchStyles(const std::string& html, const RtfDocument& doc) {
    std::vector<char> open;
    std::string styled;  // each character and, after it, 'b' and 'i' when in those tags
    for (size_t i = 0; i < html.size(); ++i) {
        if (html.compare(i, 3, "<p>") == 0) {
            if (!open.empty()) return ::testing::AssertionFailure() << "<p> inside tags: " << html;
            i += 2;
            continue;
        }
        if (html[i] == '<' && i + 2 < html.size() && (html[i + 1] == 'b' || html[i + 1] == 'i')) {
            open.push_back(html[i + 1]);
            i += 2;
            continue;
        }
        if (html.compare(i, 2, "</") == 0) {
            if (open.empty() || open.back() != html[i + 2])
                return ::testing::AssertionFailure() << "badly nested: " << html;
            open.pop_back();
            i += 3;
            continue;
        }
        if (html[i] == '\r' || html[i] == '\n') continue;
        styled.push_back(html[i]);
        for (char t : {'b', 'i'})
            if (std::find(open.begin(), open.end(), t) != open.end()) styled.push_back(t);
    }
    std::string want;
    for (const RtfParagraph& p : doc.paragraphs)
        for (const RtfRun& r : p.runs)
            for (char32_t c : r.text) {
                want.push_back(static_cast<char>(c));
                if (r.style.bold) want.push_back('b');
                if (r.style.italic) want.push_back('i');
            }
    if (!open.empty()) return ::testing::AssertionFailure() << "left open: " << html;
    if (styled != want)
        return ::testing::AssertionFailure() << styled << " != " << want << " in " << html;
    return ::testing::AssertionSuccess();
}

TEST(RtfWriterTest, TagTableTurnsEveryStyleChangeIntoNestedTags) {
    const RtfStyle styles[] = {kNone, kB, kI, kBI, {true, true, true}, kU};
    for (const RtfStyle& a : styles)
        for (const RtfStyle& b : styles)
            for (const RtfStyle& c : styles) {
                RtfDocument doc;
                doc.Append(U"x", a);
                doc.Append(U"y", b);
                doc.EndParagraph();
                doc.Append(U"z", c);
                doc.Append(U"w", a);
                std::string html = RtfPlainText(ReadRtf(ApplyRtfTagTable(WriteRtf(doc))));
                EXPECT_TRUE(TagsMatchStyles(html, doc));
                EXPECT_NE(html.find("\r\n<p>"), std::string::npos) << html;
            }
}

TEST(RtfWriterTest, TextThatLooksLikeControlWordsGetsNoTags) {
    const std::u32string text = U"\\i \\i0 \\b\\ {\\b\\ \\u \\par \\u0\\ \\ul x";
    RtfDocument doc;
    doc.Append(text, kNone);
    RtfDocument converted = ReadRtf(ApplyRtfTagTable(WriteRtf(doc)));
    EXPECT_EQ(converted, doc);
}

// The merge converts a file without holding its document: reader, writer (eight-bit), tag
// table, reader and plain text hand on character by character. On random documents of every
// style and of characters from everywhere in Unicode it gives what the whole-document steps
// give: the streamed writer the same RTF as WriteRtf, the eight-bit one the same document and,
// after the tag table, the same document and the same plain text.
TEST(RtfWriterTest, StreamedAndEightBitWritingAgreeWithTheWholeDocument) {
    std::mt19937 rng(5);
    const char32_t chars[] = {U'a', U' ', U'\\',     U'{',      U'}',      U'\t',     kRtfLineBreak,
                              U'Ж', U'ё', U'\u0098', U'\u00A0', U'\u2014', U'\u03A9', U'\U0001F600',
                              U'0', U'p', U'?',      U'\r',     U'\x01',   U'№'};
    const RtfStyle styles[] = {kNone, kB, kI, kU, kBI, {true, true, true}};
    for (int i = 0; i < 2000; ++i) {
        RtfDocument doc;
        const int n = static_cast<int>(rng() % 30);
        for (int k = 0; k < n; ++k) {
            if (rng() % 7 == 0) {
                doc.EndParagraph();
                continue;
            }
            doc.Append(chars[rng() % std::size(chars)], styles[rng() % std::size(styles)]);
        }
        const std::string rtf = WriteRtf(doc);
        std::string streamed, eightBit;
        RtfWriter seven(streamed), eight(eightBit, true);
        for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
            if (p > 0) {
                seven.EndParagraph();
                eight.EndParagraph();
            }
            for (const RtfRun& r : doc.paragraphs[p].runs)
                for (char32_t c : r.text) {
                    seven.Text(c, r.style);
                    eight.Text(c, r.style);
                }
        }
        seven.Finish();
        eight.Finish();
        ASSERT_EQ(streamed, rtf);
        ASSERT_EQ(ReadRtf(eightBit), doc) << eightBit;
        const RtfDocument tagged = ReadRtf(ApplyRtfTagTable(rtf));
        ASSERT_EQ(ReadRtf(ApplyRtfTagTable(eightBit)), tagged) << rtf << "\n" << eightBit;
        std::string plain;
        RtfPlainTextSink sink(plain);
        ReadRtf(ApplyRtfTagTable(eightBit), sink);
        ASSERT_EQ(plain, RtfPlainText(tagged)) << rtf;
    }
}

}  // namespace
}  // namespace dravik
