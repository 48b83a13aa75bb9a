// A plain text wrapped at a fixed width: the usual long-line length found from a sample, and the
// wrapped lines of its paragraphs read as one line each, blank lines, indented blocks and lists
// as they stand.
#include "convert/wrapped_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "convert/html_text.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

// Words wrapped as a filling editor wraps them: each line as long as it can be within `width`,
// behind `indent` blanks; paragraphs parted by a blank line.
std::string Filled(const std::vector<std::string>& paragraphs, size_t width, size_t indent,
                   const char* lineEnd = "\r\n") {
    std::string out;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) out += lineEnd;
        std::string line(indent, ' ');
        size_t from = 0;
        const std::string& text = paragraphs[p];
        while (from < text.size()) {
            size_t to = text.find(' ', from);
            if (to == std::string::npos) to = text.size();
            const std::string word = text.substr(from, to - from);
            if (line.size() > indent && line.size() + 1 + word.size() > width) {
                out += line + lineEnd;
                line = std::string(indent, ' ');
            }
            if (line.size() > indent) line += ' ';
            line += word;
            from = to + 1;
        }
        out += line + lineEnd;
    }
    return out;
}

const std::string kWords =
    "the quick brown fox jumps over the lazy dog while a slow grey cat watches it from the warm "
    "sill of an old window and thinks of nothing at all but its supper";

// `n` paragraphs of the words, each from another word on, of lengths from `shortest` to
// `shortest + spread`.
std::vector<std::string> Paragraphs(int n, size_t shortest = 120, size_t spread = 90) {
    std::vector<std::string> words;
    for (size_t from = 0; from < kWords.size();) {
        const size_t to = std::min(kWords.find(' ', from), kWords.size());
        words.push_back(kWords.substr(from, to - from));
        from = to + 1;
    }
    std::vector<std::string> out;
    for (int k = 0; k < n; ++k) {
        std::string text;
        const size_t length = shortest + (static_cast<size_t>(k) * 37) % spread;
        for (size_t w = static_cast<size_t>(k) * 3; text.size() < length; ++w)
            text += (text.empty() ? "" : " ") + words[w % words.size()];
        out.push_back(text + ".");
    }
    return out;
}

TEST(FindLineWrap, TheUsualLongLineLengthOfAWrappedTextOnly) {
    struct Case {
        const char* what;
        std::string sample;
        size_t width, indent;
    } cases[] = {
        {"wrapped at 72", Filled(Paragraphs(20), 72, 0), 72, 0},
        {"wrapped at 76 behind 3 blanks", Filled(Paragraphs(20), 76, 3), 76, 3},
        {"line ends LF", Filled(Paragraphs(20), 60, 0, "\n"), 60, 0},
        {"a paragraph a line", Filled(Paragraphs(60, 40, 400), 10000, 0), 0, 0},
        {"too few lines", Filled(Paragraphs(3), 72, 0), 0, 0},
        {"too narrow: a list of words", Filled(Paragraphs(20), 20, 0), 0, 0},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        const LineWrap wrap = FindLineWrap(W(c.sample));
        // The longest line of a wrap may fall short of its width by a character or two.
        EXPECT_LE(wrap.width, c.width) << c.what;
        EXPECT_GE(wrap.width + 2, c.width) << c.what;
        if (c.width) {
            EXPECT_EQ(wrap.indent, c.indent) << c.what;
        }
    }
    // Lines of every length up to a few long ones, as a list or a table gives: no wrap.
    std::string ragged;
    for (int k = 0; k < 200; ++k) ragged += std::string(1 + (k * 37) % 90, 'x') + "\r\n";
    EXPECT_FALSE(FindLineWrap(ragged).On());
}

// The plain text of an article as the Unicode outputs take it: its lines parted by "\n".
std::string Read(const std::string& text, const LineWrap& wrap) {
    RichText rich;
    WrappedPlainToRichText(W(text), wrap, rich);
    return RichTextToPlain(rich);
}

TEST(WrappedPlainToRichText, AParagraphsLinesAreOneLineAndTheRestStaysAsItIs) {
    // Lines of a text wrapped at 40.
    const LineWrap wrap{40, 0};
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"a paragraph", "the quick brown fox jumps over the lazy\r\ndog and runs off to the woods",
         "the quick brown fox jumps over the lazy dog and runs off to the woods"},
        {"three lines, LF and CR",
         "the quick brown fox jumps over the lazy\ndog and runs off to the woods where it\rhides",
         "the quick brown fox jumps over the lazy dog and runs off to the woods where it hides"},
        {"a blank line parts paragraphs",
         "the quick brown fox jumps over the lazy\r\n\r\ndog and runs off to the woods",
         "the quick brown fox jumps over the lazy\n\ndog and runs off to the woods"},
        {"a short line ends its paragraph", "the quick brown fox\r\njumps over the lazy dog",
         "the quick brown fox\njumps over the lazy dog"},
        {"an indented block", "the quick brown fox jumps over the lazy\r\n    dog runs off",
         "the quick brown fox jumps over the lazy\n    dog runs off"},
        {"a list item", "the quick brown fox jumps over the lazy\r\n- dog runs off",
         "the quick brown fox jumps over the lazy\n- dog runs off"},
        {"a numbered item", "the quick brown fox jumps over the lazy\r\n2. dog runs off",
         "the quick brown fox jumps over the lazy\n2. dog runs off"},
        {"a line that brings in a block", "the quick brown fox jumps over the dogs:\r\nrex and max",
         "the quick brown fox jumps over the dogs:\nrex and max"},
        {"a word's hyphen", "the quick brown fox jumps over the well-\r\nknown dog",
         "the quick brown fox jumps over the well-known dog"},
        {"a blank at the line's end", "the quick brown fox jumps over the lazy \r\ndog",
         "the quick brown fox jumps over the lazy dog"},
        // The next word would have fit: a sentence that ends there ends its paragraph.
        {"a sentence ends near the width", "the quick brown fox jumps over a dog.\r\nA cat runs",
         "the quick brown fox jumps over a dog.\nA cat runs"},
        {"a sentence goes on near the width", "the quick brown fox jumps over a dog\r\na cat runs",
         "the quick brown fox jumps over a dog a cat runs"},
        // The next word would not have fit: a wrap, whatever begins the next line.
        {"a sentence ends at the width", "the quick brown fox jumps over the dog.\r\nThen it runs",
         "the quick brown fox jumps over the dog. Then it runs"},
        {"a reference counts one character",
         "the quick brown fox jumps over the l&#8776;zy\r\ndog and runs",
         "the quick brown fox jumps over the l≈zy dog and runs"},
        {"an indented first line", "    the quick brown fox jumps over the\r\nlazy dog and runs",
         "    the quick brown fox jumps over the lazy dog and runs"},
        {"Cyrillic", "съешь же ещё этих мягких французских\r\nбулок да выпей чаю",
         "съешь же ещё этих мягких французских булок да выпей чаю"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.in, wrap), c.out) << c.what;
    }
}

// A long article converted in parts gives the lines of its conversion whole, the parts cut
// anywhere, and counts the same joins.
TEST(WrappedPlainToRichText, InPartsOfAnySizeAsWhole) {
    const std::string text = W(Filled(Paragraphs(3), 40, 2) + "  - a list item\r\n  end.\r\n");
    const LineWrap wrap = FindLineWrap(text + text + text + text);
    ASSERT_TRUE(wrap.On());
    ASSERT_EQ(wrap.indent, 2u);
    RichText whole;
    WrappedPlainToRichText(text, wrap, whole);
    ASSERT_GT(whole.joinedLines, 6u);
    for (size_t partBytes = 1; partBytes < text.size() + 2; partBytes += 3) {
        std::string joined;
        bool goesOn = false, any = false;
        RichText scratch;
        WrappedPlainToRichTextInParts(text, wrap, scratch, partBytes,
                                      [&](const RichText& part, bool on) {
                                          if (!part.lines.empty() && any && !goesOn) joined += '\n';
                                          AppendPlain(part, joined);
                                          any = any || !part.lines.empty();
                                          goesOn = on;
                                      });
        ASSERT_EQ(joined, RichTextToPlain(whole)) << partBytes;
        ASSERT_EQ(scratch.joinedLines, whole.joinedLines) << partBytes;
    }
}

}  // namespace
}  // namespace dravik

namespace dravik {
namespace {

// The joining read plainly: the text cut into its lines first, each line end decided by IsWrap
// on the lines as they stand and written as WrapJoint (the next line's indent dropped) or CR LF;
// the joined text is then read line by line.
std::string JoinedPlainly(std::string_view text, const LineWrap& wrap) {
    std::string joined;
    bool first = true, dropIndent = false;
    for (size_t begin = 0;;) {
        size_t end = begin;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = text.substr(begin, end - begin);
        const size_t indent = dropIndent ? std::min(line.find_first_not_of(' '), line.size()) : 0;
        joined += line.substr(indent);
        if (end == text.size()) return joined;
        const size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        dropIndent = IsWrap(wrap, line, text.substr(next), first);
        if (dropIndent) {
            joined += WrapJoint(line);
            first = false;
        } else {
            joined += "\r\n";
            first = line.find_first_not_of(" \t") == std::string_view::npos;
        }
        begin = next;
    }
}

// Random texts of words, blanks, indents, list marks, references and every line end, wrapped at
// random widths: the reader joins as the plain reading does, whole and in parts of any size.
TEST(WrappedPlainToRichText, JoinsAsThePlainReadingOfTheLines) {
    std::mt19937 random(20270103);
    size_t joins = 0;
    std::vector<std::string> pieces = {
        "fox",    "dog",  "Jumps", "a",  "the",      "слово", "Ёж",    " ",  " ",        " ",
        " ",      "\r\n", "\n",    "\r", "  ",       "- ",    "1. ",   ":",  ".",        "-",
        "&#945;", "\t",   "well-", "A.", "\r\n\r\n", "   ",   "&#10;", "&#", "\xC2\xA0", "!"};
    for (std::string& p : pieces) p = W(p);  // the program's Windows-1251 text
    for (int round = 0; round < 400; ++round) {
        // Paragraphs filled at the width, then a few pieces put in anywhere.
        const LineWrap wrap{12 + random() % 30, random() % 3};
        std::vector<std::string> paragraphs(1 + random() % 4);
        for (std::string& p : paragraphs)
            for (int k = 0, n = 3 + static_cast<int>(random() % 30); k < n; ++k)
                p += (k ? " " : "") +
                     pieces[random() % 7 == 0 ? random() % pieces.size() : random() % 7];
        std::string text =
            Filled(paragraphs, wrap.width, wrap.indent, random() % 2 ? "\r\n" : "\n");
        for (int k = 0, n = static_cast<int>(random() % 4); k < n; ++k)
            text.insert(random() % (text.size() + 1), pieces[random() % pieces.size()]);
        RichText reader, plainly;
        WrappedPlainToRichText(text, wrap, reader);
        PlainToRichText(JoinedPlainly(text, wrap), plainly);
        joins += reader.joinedLines;
        ASSERT_EQ(RichTextToPlain(reader), RichTextToPlain(plainly)) << round << ": " << text;
        const size_t partBytes = 1 + random() % 16;
        std::string joined;
        bool goesOn = false, any = false;
        RichText scratch;
        WrappedPlainToRichTextInParts(text, wrap, scratch, partBytes,
                                      [&](const RichText& part, bool on) {
                                          if (!part.lines.empty() && any && !goesOn) joined += '\n';
                                          AppendPlain(part, joined);
                                          any = any || !part.lines.empty();
                                          goesOn = on;
                                      });
        ASSERT_EQ(joined, RichTextToPlain(reader)) << round << ": " << text;
    }
    EXPECT_GT(joins, 1000u);  // the cases do join lines
}

}  // namespace
}  // namespace dravik
