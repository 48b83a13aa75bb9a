// The RTF engine on files saved by a real word processor (tests/data/rtf, made by
// make-fixtures.sh there).
#include <gtest/gtest.h>

#include "convert/rtf_reader.h"
#include "convert/rtf_writer.h"
#include "convert/text_to_html.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// Fixtures are found through a path set at build time, so the tests do not depend on the working
// directory.
std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(DRAVIK_TEST_DATA) / "rtf" / name;
}

// "[b]" "[i]" "[bi]" "[u]" before each run that has styles, "|" between paragraphs.
std::string Shape(const RtfDocument& doc) {
    // A run without styles gets no mark, so the shape doesn't show where a styled run ends: in
    // "[b]брат Моисея" the bold covers the first word alone, which the HTML test below makes
    // visible. A "|" at the very end stands for the empty paragraph that follows the last
    // paragraph mark.
    std::string out;
    for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
        if (p > 0) out += "|";
        for (const RtfRun& r : doc.paragraphs[p].runs) {
            std::string tag = std::string(r.style.bold ? "b" : "") + (r.style.italic ? "i" : "") +
                              (r.style.underline ? "u" : "");
            if (!tag.empty()) out += "[" + tag + "]";
            // The run is put into a document of its own so that it passes through the same text
            // output as a whole document. That is why the omega appears as "&#937;" in the
            // expected shape.
            RtfDocument one;
            one.Append(r.text, {});
            out += test::U(RtfPlainText(one));
        }
    }
    return out;
}

TEST(RtfLibreOfficeTest, ReaderGivesTextAndStyles) {
    struct Case {
        std::string file, shape;
    } cases[] = {
        {"styles.rtf",
         "Аарон — [b]брат Моисея, [i]первосвященник.|[b]Авва значит [i]отец; [bi]Абба по-гречески "
         "&#937;.|[u]Подчёркнутое слово и обычное.|"},
        {"features.rtf",
         "Строка\r\nпосле разрыва и [u]ссылка.|Картинка слева.|Ячейка один\t[b]два\t|Конец "
         "{скобки} и \\обратная черта.|"},
        {"plain.rtf", "Первая строка текста.|Вторая строка.||Новый абзац после пустой строки.|"},
    };
    for (const Case& c : cases) {
        RtfDocument doc = LoadRtfFile(Fixture(c.file));
        EXPECT_EQ(Shape(doc), c.shape) << c.file;
        // Writing the document and reading it back must give an equal one. This compares the two
        // documents, not the bytes of the file, which the writer is free to lay out differently.
        EXPECT_EQ(ReadRtf(WriteRtf(doc)), doc) << c.file;
    }
}

TEST(RtfLibreOfficeTest, ConvertRtfPieceGivesHtml) {
    struct Case {
        std::string file, html;
    } cases[] = {
        {"styles.rtf",
         W("Аарон — <b>брат</b> Моисея, <i>первосвященник</i>.\r\n<p><b>Авва</b> значит "
           "<i>отец</i>; <b><i>Абба</i></b> по-гречески &#937;.\r\n<p>Подчёркнутое слово и "
           "обычное.\r\n")},
        {"features.rtf",
         W("Строка\r\nпосле разрыва и ссылка.\r\n<p>Картинка слева.\r\n<p>Ячейка один\t<b>два</b>"
           "\t\r\n<p>Конец {скобки} и \\обратная черта.\r\n")},
        {"plain.rtf",
         W("Первая строка текста.\r\n<p>Вторая строка.\r\n<p>\r\n<p>Новый абзац после пустой "
           "строки.\r\n")},
    };
    // "<p>" goes in front of the text after a paragraph mark, except after the final mark, where
    // no text follows. The line break in features.rtf gives a bare line end without a tag, and
    // underlining leaves no trace.
    for (const Case& c : cases) {
        RtfDocument engine;
        std::string html = ConvertRtfPiece(Fixture(c.file), &engine);
        EXPECT_TRUE(test::SameBytes(html, c.html)) << c.file;
        // The document handed back through the second argument must already contain the tags: its
        // plain text equals the returned HTML.
        EXPECT_EQ(RtfPlainText(engine), html) << c.file;
    }
}

}  // namespace
}  // namespace dravik
