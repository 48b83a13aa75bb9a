// The merged file byte for byte, the cuts, the kinds of entries, the anchors, the progress, the
// refusals that protect the user's files, and the hand-off to the main window.
#include "merge/merge_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

// Appends in call order and never clears itself, so a test that merges more than once and compares
// the vectors has to empty them between runs.
class RecordingMerge : public Progress {
  public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowProgress(double f) override { fractions.push_back(f); }
    std::vector<std::string> statuses;
    std::vector<double> fractions;
};

// googletest builds a new fixture for each test, so the folder and the recorder start empty every
// time; merges within one test share both.
class MergeTest : public ::testing::Test {
  protected:
    // The cut texts keep their defaults, which take what lies between the body tags. The title
    // holds Windows-1251 bytes and markup, so the expected files show that it is written
    // unescaped.
    MergeRequest Request(std::vector<std::string> entries, bool contents = false) {
        MergeRequest r;
        r.mergeFolder = dir.Path();
        r.entries = std::move(entries);
        r.title = W("Словарь <i>X</i>");
        r.outputName = "out";
        r.contents = contents;
        return r;
    }
    // Reads back a fixed name, so it suits only requests that keep the output name "out" and this
    // folder. A second call replaces the file of the first.
    std::string Merge(const MergeRequest& r) {
        MergeResult result = MergeFiles(r, progress);
        EXPECT_EQ(result.mergedFile, dir / "out.htm");
        return Slurp(dir / "out.htm");
    }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Files() {
        // The map sorts by name, because directory_iterator gives no set order and two snapshots
        // must compare equal. Anything but a regular file is recorded as "/" and not read, which
        // also keeps Slurp from blocking on a named pipe.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir.Path()))
            files[e.path().filename().string()] = e.is_regular_file() ? Slurp(e.path()) : "/";
        return files;
    }
    test::TempDir dir;
    RecordingMerge progress;
};

TEST_F(MergeTest, LayoutWithoutAndWithContents) {
    Spit(dir / "a.htm", W("<html><body>Аз</body></html>"));
    Spit(dir / "b.TXT", W("буки\r\n\r\nведи\r\n"));
    Spit(dir / "c.rtf", "{\\rtf1\\ansicpg1251 \\'e3{\\b\\'eb}\\par \\'e4}");
    const std::vector<std::string> entries{"a.htm", "b.TXT", "c.rtf"};
    // The same entries are merged twice, with only the contents flag changed. Each piece ends with
    // its own CR LF and one more precedes the closing tags. In the text file the blank line
    // becomes <p> and the final line break <br>; in the RTF \'e3, \'eb and \'e4 are the
    // Windows-1251 codes of г, л and д.
    EXPECT_TRUE(
        test::SameBytes(Merge(Request(entries)), W("<html><title>Словарь <i>X</i></title><body>\r\n"
                                                   "Аз\r\n"
                                                   "буки<p>веди<br>\r\n"
                                                   "г<b>л</b>\r\n<p>д\r\n"
                                                   "\r\n</body></html>\r\n")));
    EXPECT_TRUE(test::SameBytes(
        Merge(Request(entries, true)),
        W("<html><title>Словарь <i>X</i></title><body>\r\n"
          "<h1>Словарь <i>X</i></h1>\r\n"
          "<center><a href=#a>a</a> | <a href=#b>b</a> | <a href=#c>c</a></center>\r\n\r\n"
          "<p></p>\r\n"
          "<a name=a>Аз\r\n"
          "<a name=b>буки<p>веди<br>\r\n"
          "<a name=c>г<b>л</b>\r\n<p>д\r\n"
          "\r\n</body></html>\r\n")));
}

TEST_F(MergeTest, EmptyList) {
    EXPECT_EQ(Merge(Request({})), W("<html><title>Словарь <i>X</i></title><body>\r\n\r\n"
                                    "</body></html>\r\n"));
    EXPECT_EQ(Merge(Request({}, true)),
              W("<html><title>Словарь <i>X</i></title><body>\r\n<h1>Словарь <i>X</i></h1>\r\n"
                "<center></center>\r\n\r\n<p></p>\r\n\r\n</body></html>\r\n"));
}

// The first "from" text counts, then the first "to" text behind it: in "</body>x<body>y</body>z"
// the leading </body> is passed over and "y" is left. A marker that is empty or not found leaves
// its side uncut, so "head</body>tail" gives "head". Case is ignored, for Cyrillic letters too.
TEST_F(MergeTest, CutsAtTheFromTextAndTheToText) {
    struct Case {
        std::string text, from, to, piece;
    } cases[] = {
        {"neither marker", "<body>", "</body>", "neither marker"},
        {"head</body>tail", "<body>", "</body>", "head"},
        {"<html><BODY>x</Body>", "<body>", "</body>", "x"},
        {"a<body>b<body>c</body>d</body>", "<body>", "</body>", "b<body>c"},
        {"</body>x<body>y</body>z", "<body>", "</body>", "y"},
        {"a<body>b", "", "</body>", "a<body>b"},
        {"a<body>b</body>c", "<body>", "", "b</body>c"},
        {W("вот НАЧАЛО текст конец."), W("начало"), W("КОНЕЦ"), W(" текст ")},
        {"x", "x", "", ""},
    };
    for (const Case& c : cases) {
        Spit(dir / "a.htm", c.text);
        MergeRequest r = Request({"a.htm"});
        r.fromText = c.from;
        r.toText = c.to;
        std::string merged = Merge(r);
        std::string header = "<html><title>" + r.title + "</title><body>\r\n";
        EXPECT_EQ(merged, header + c.piece + "\r\n\r\n</body></html>\r\n") << c.text;
    }
}

// The extension, in either case, picks the conversion: .txt turns line breaks into <br>, .rtf goes
// through the RTF reader, and the others pass unchanged. A lower-case <pre> leaves a text file's
// line breaks alone, while <PRE> does not.
TEST_F(MergeTest, KindsOfEntries) {
    struct Case {
        std::string name, bytes, piece;
    } cases[] = {
        {"a.txt", "x\r\ny", "x<br>y"},
        {"a.TxT", "x\r\ny", "x<br>y"},
        {"a.txt", "<pre>x\r\ny", "<pre>x\r\ny"},
        {"a.txt", "<PRE>x\r\ny", "<PRE>x<br>y"},
        {"a.html", "x\r\ny", "x\r\ny"},
        {"a.xml", "x\r\ny", "x\r\ny"},
        {"noext", "x\r\ny", "x\r\ny"},
        {"a.RTF", "{\\rtf1 \\i x\\par y\\i0 z}", "<i>x</i>\r\n<p><i>y</i>z"},
        {"a.rtf", "x\r\ny", "x\r\n<p>y"},  // not RTF inside: loaded as text, then as any RTF
    };
    for (const Case& c : cases) {
        Spit(dir / c.name, c.bytes);
        MergeRequest r = Request({c.name});
        EXPECT_EQ(Merge(r), "<html><title>" + r.title + "</title><body>\r\n" + c.piece +
                                "\r\n\r\n</body></html>\r\n")
            << c.name;
        fs::remove(dir / c.name);
    }
}

// The folder part has to go before the cut at the dot: "dir.x/file.htm" gives "file", where
// cutting first would give "dir". A name that starts with its dot gives an empty anchor.
TEST(AnchorNameTest, FileNamePartUpToTheFirstDot) {
    struct Case {
        std::string entry, anchor;
    } cases[] = {
        {"Glossary.part1.htm", "Glossary"},
        {"/d/Texts/Psalms.txt", "Psalms"},
        {"dir.x/file.htm", "file"},
        {"noext", "noext"},
        {"/d/noext", "noext"},
        {".htm", ""},
        {"a.b.c", "a"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AnchorName(c.entry), c.anchor) << c.entry;
}

// An absolute entry is read from its own folder, not from the merge folder. Ω has no place in
// Windows-1251 and becomes &#937;, while Cyrillic letters stay plain bytes; link and anchor must
// spell the name alike or the link would lead nowhere.
TEST_F(MergeTest, AnchorsOfPathsAndOfNamesThatAreNotLatin) {
    test::TempDir other;
    Spit(other / "Psalms.part2.htm", "P");
    Spit(dir / "Бытие.htm", "G");
    Spit(dir / "Ωmega.txt", "O");
    std::string merged =
        Merge(Request({(other / "Psalms.part2.htm").string(), "Бытие.htm", "Ωmega.txt"}, true));
    EXPECT_NE(merged.find(W("<center><a href=#Psalms>Psalms</a> | <a href=#Бытие>Бытие</a> | "
                            "<a href=#&#937;mega>&#937;mega</a></center>")),
              std::string::npos);
    EXPECT_NE(merged.find(W("<a name=Psalms>P\r\n<a name=Бытие>G\r\n<a name=&#937;mega>O\r\n")),
              std::string::npos);
}

// The fraction is the entry's index over the count less one: three entries give 0/2, 1/2 and 2/2.
// A single entry would divide by zero, and 1 is expected for it; an empty list reports no fraction
// but still sets the status.
TEST_F(MergeTest, Progress) {
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) Spit(dir / name, "x");
    struct Case {
        std::vector<std::string> entries;
        std::vector<double> fractions;
    } cases[] = {
        {{}, {}},
        {{"a.htm"}, {1}},
        {{"a.htm", "b.htm"}, {0, 1}},
        {{"a.htm", "b.htm", "c.htm"}, {0, 0.5, 1}},
    };
    for (const Case& c : cases) {
        progress.statuses.clear();
        progress.fractions.clear();
        Merge(Request(c.entries));
        EXPECT_EQ(progress.statuses, std::vector<std::string>{"Собираю текст в один файл..."});
        EXPECT_EQ(progress.fractions, c.fractions);
    }
}

// Every check has to come before the first write: a good first entry followed by a bad one must
// not leave a partial file, and the earlier out.htm must survive. The "./a.htm" case names the
// output file by another spelling, so comparing the strings alone would miss it.
TEST_F(MergeTest, RefusalsWriteNothing) {
    Spit(dir / "a.htm", "A");
    Spit(dir / "out.htm", "an earlier merge");
    fs::create_directory(dir / "sub.htm");
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0600), 0);  // no writer: a read would wait
    struct Case {
        std::vector<std::string> entries;
        std::string outputName, message;
    } cases[] = {
        {{"a.htm", "gone.htm"}, "new", "«gone.htm»"},
        {{"a.htm", ""}, "new", "«»"},
        {{"sub.htm"}, "new", "это папка"},
        {{"a.htm", "pipe.htm"}, "new", "это не файл (файл из списка «pipe.htm»)"},
        {{(dir / "gone.htm").string()}, "new", (dir / "gone.htm").string()},
        {{"a.htm"}, "sub/new", "разделителя пути"},
        {{"a.htm"}, "", "Не задано имя"},
        {{"a.htm", "out.htm"}, "out", "стоит в списке"},
        {{(dir / "out.htm").string()}, "out", "стоит в списке"},
        {{(dir.Path() / "." / "a.htm").string()}, "a", "стоит в списке"},
    };
    // Taken after the setup and compared after every case, so a new, changed or removed file shows
    // up under the case that caused it.
    const auto before = Files();
    for (const Case& c : cases) {
        MergeRequest r = Request(c.entries);
        r.outputName = c.outputName;
        try {
            MergeFiles(r, progress);
            // Reached only when nothing was thrown; without it a merge that wrongly succeeded
            // would not be reported as such. An exception of another type passes the handler and
            // fails the test.
            ADD_FAILURE() << "merged: " << c.message;
        } catch (const MergeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Files(), before) << c.message;
    }
    // No case got as far as the status text, so the refusals come before the progress starts.
    EXPECT_TRUE(progress.statuses.empty());
}

TEST_F(MergeTest, AnEarlierFileOfTheNameNotInTheListIsReplaced) {
    Spit(dir / "a.htm", "A");
    // Longer than the new result, so bytes left over from the old file would show in the
    // comparison.
    Spit(dir / "out.htm", "an earlier merge, much longer than this one");
    MergeRequest r = Request({"a.htm"});
    r.title = "T";
    EXPECT_EQ(Merge(r), "<html><title>T</title><body>\r\nA\r\n\r\n</body></html>\r\n");
}

TEST_F(MergeTest, HandOffLoadsTheMergedFileAsTheSource) {
    Spit(dir / "a.htm", "<body>" + std::string(1200, 'a') + "</body>");
    MergeRequest r = Request({"a.htm"});
    // The trailing "." makes the path differ from the plain folder when compared, so the checks
    // below hold only if the folder is handed on as it was spelled.
    r.mergeFolder = dir.Path() / ".";
    MergeResult result = MergeFiles(r, progress);
    EXPECT_EQ(result.srcName, "out.htm");
    EXPECT_EQ(result.srcFolder, r.mergeFolder);
    EXPECT_EQ(result.titleCaption, "out.htm в " + r.mergeFolder.string());
    EXPECT_EQ(result.title, r.title);

    test::TempDir program;
    PieceStore store(program.Path(), 500);
    AppState state;
    state.MergeFolder = r.mergeFolder;
    // Filled with another name beforehand, so the check after the hand-off proves that it was
    // overwritten.
    state.SrcName = dir.Path().filename().string();
    LoadedSource loaded = HandOffMerge(result, store, state);
    EXPECT_EQ(state.SrcName, "out.htm");
    EXPECT_EQ(state.SrcFolder, r.mergeFolder);
    EXPECT_EQ(state.CurPiece, 1);
    EXPECT_EQ(loaded.caption, result.titleCaption);
    EXPECT_EQ(loaded.title, r.title);
    EXPECT_TRUE(loaded.split);
    // The merged file has 45 bytes of header, 1,200 of text and 20 of line ends and closing tags:
    // 1,265 in all, which makes three pieces at 500 each.
    EXPECT_EQ(loaded.entries.size(), 3u);
    EXPECT_EQ(loaded.viewText, Slurp(dir / "out.htm").substr(0, 500));
}

}  // namespace
}  // namespace dravik
