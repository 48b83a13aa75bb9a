#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/csv/csv_output.h"
#include "formats/dsl/dsl_output.h"
#include "formats/table/table_output.h"
#include "test_support.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::W;

struct Article {
    std::string heading;  // UTF-8
    std::string html;     // Windows-1251
};

std::vector<Article> Articles() {
    return {
        {"ёж", W("<b>жир</b>ный \"текст\"<br>строка\\два\tтаб [скобки] {и} @~#<i>к</i>")},
        {"word (a)", W("plain <sup>2</sup> line<br><br>next<u>под</u>")},
        {"пусто", ""},
    };
}

enum class Feed { Whole, Chunks, Parts };

struct Kind {
    const char* label;
    std::function<std::unique_ptr<TextFileOutput>(const ArticleWriterSetup&)> make;
    const char* file;
};

const Kind kKinds[] = {
    {"table", [](const ArticleWriterSetup& s) { return std::make_unique<TableOutput>(s); },
     "d.txt"},
    {"csv", [](const ArticleWriterSetup& s) { return std::make_unique<CsvOutput>(s); }, "d.csv"},
    {"dsl utf-16",
     [](const ArticleWriterSetup& s) { return std::make_unique<DslOutput>(DslOptions{}, s); },
     "d.dsl"},
    {"dsl utf-8",
     [](const ArticleWriterSetup& s) {
         DslOptions o;
         o.encoding = DslEncoding::Utf8;
         return std::make_unique<DslOutput>(o, s);
     },
     "d.dsl"},
    {"dsl dictzip",
     [](const ArticleWriterSetup& s) {
         DslOptions o;
         o.dictzip = true;
         return std::make_unique<DslOutput>(o, s);
     },
     "d.dsl.dz"},
};

// The writer's file of the articles given one way, and the review text it gave.
std::string Write(const Kind& kind, Feed feed, const fs::path& folder, std::string* review) {
    ArticleWriterSetup setup;
    setup.name = "Словарь";
    setup.workers = 1;
    setup.review = review != nullptr;
    std::unique_ptr<TextFileOutput> writer = kind.make(setup);
    writer->Begin(folder, "d");
    std::unique_ptr<ArticleWriter::Chunk> chunk = writer->NewChunk();
    std::string reviewed;
    for (const Article& a : Articles()) {
        if (feed == Feed::Whole) writer->Add(a.heading, HtmlToRichText(a.html));
        if (feed == Feed::Chunks) chunk->Add(a.heading, HtmlToRichText(a.html));
        if (feed == Feed::Parts) {
            EXPECT_TRUE(writer->BeginParts(a.heading));
            RichText scratch;
            HtmlToRichTextInParts(a.html, scratch, 4, [&](const RichText& part, bool on) {
                writer->AddPart(part, on);
            });
            writer->EndParts();
        }
        if (feed != Feed::Chunks) writer->TakeReview(reviewed);
    }
    if (feed == Feed::Chunks) {
        chunk->Close(review ? &reviewed : nullptr);
        writer->AddChunk(*chunk);
    }
    EXPECT_FALSE(writer->Empty());
    const std::vector<fs::path> files = writer->Finish();
    EXPECT_EQ(files, std::vector<fs::path>{folder / kind.file});
    if (review) *review = writer->ReviewHead() + reviewed;
    return Slurp(folder / kind.file);
}

// The file and the review are the same whether the articles come whole, in a chunk made as the
// workers make it, or a few bytes at a time; only the file the output names is written.
TEST(TextOutputs, TheSameFileFedWholeInAChunkOrInParts) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        test::TempDir whole, chunks, parts;
        std::string wholeReview, chunksReview, partsReview;
        const std::string expected = Write(kind, Feed::Whole, whole.Path(), &wholeReview);
        EXPECT_EQ(Write(kind, Feed::Chunks, chunks.Path(), &chunksReview), expected);
        EXPECT_EQ(Write(kind, Feed::Parts, parts.Path(), &partsReview), expected);
        EXPECT_EQ(chunksReview, wholeReview);
        EXPECT_EQ(partsReview, wholeReview);
        EXPECT_EQ(test::Names(whole.Path()), std::vector<std::string>{kind.file});
    }
}

// The DSL's header names the languages found from the letters of the headings and of the
// articles, written over its stand-ins at the end; languages asked for are written as asked.
TEST(TextOutputs, TheDslHeaderNamesTheLanguagesFoundOrAsked) {
    for (const bool asked : {false, true}) {
        test::TempDir dir;
        ArticleWriterSetup setup;
        setup.name = "Словарь";
        DslOptions options;
        options.encoding = DslEncoding::Utf8;
        if (asked) {
            options.indexLanguage = "German";
            options.contentsLanguage = "French";
        }
        DslOutput dsl(options, setup);
        dsl.Begin(dir.Path(), "d");
        dsl.Add("word", HtmlToRichText(W("слово и значение")));
        dsl.Add("other", HtmlToRichText(W("другое")));
        dsl.Finish();
        const std::string index = asked ? "German" : "English";
        const std::string contents = asked ? "French" : "Russian";
        EXPECT_EQ(dsl.IndexLanguage(), index);
        EXPECT_EQ(dsl.ContentsLanguage(), contents);
        EXPECT_TRUE(Slurp(dir / "d.dsl")
                        .starts_with("\xEF\xBB\xBF#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"" + index +
                                     "\"\r\n#CONTENTS_LANGUAGE \"" + contents +
                                     "\"\r\n\r\nword\r\n"));
    }
}

// A file that is the source itself is written over it only after the check, the source kept as a
// backup; a writer let go of without Finish leaves the earlier file as it was and nothing else.
TEST(TextOutputs, TheSourceIsReplacedAfterTheCheckWithABackupAndAnUnfinishedWriteLeavesIt) {
    for (const bool finish : {true, false}) {
        test::TempDir dir;
        test::Spit(dir / "d.txt", "the source");
        std::vector<fs::path> checked;
        ArticleWriterSetup setup;
        setup.isSource = [&](const fs::path& file) { return file == dir / "d.txt"; };
        setup.beforeReplacing = [&](const fs::path& file) { checked.push_back(file); };
        fs::path backup;
        {
            TableOutput table(setup);
            table.Begin(dir.Path(), "d");
            table.Add("a", HtmlToRichText("b"));
            if (finish) {
                table.Finish();
                backup = table.Backup();
            }
        }
        if (finish) {
            EXPECT_EQ(checked, std::vector<fs::path>{dir / "d.txt"});
            EXPECT_EQ(Slurp(dir / "d.txt"), "a\tb\n");
            ASSERT_FALSE(backup.empty());
            EXPECT_EQ(Slurp(backup), "the source");
        } else {
            EXPECT_TRUE(checked.empty());
            EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"d.txt"});
            EXPECT_EQ(Slurp(dir / "d.txt"), "the source");
        }
    }
}

}  // namespace
}  // namespace dravik
