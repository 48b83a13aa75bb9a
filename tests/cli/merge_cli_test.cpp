// dravik-cli merge end to end: the file it writes, what it prints, and what it refuses.
#include <gtest/gtest.h>

#include <map>

#include "merge/merge_files.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

class MergeCliTest : public ::testing::Test {
  protected:
    using Run = test::CliRun;
    Run Cli(std::vector<std::string> args) {
        args.insert(args.begin(), "merge");
        return test::RunCli(args, streams.Path());
    }
    // The files are written out of name order, with tags and extensions in mixed case; the merged
    // page expected below has them as a, b, c, and nothing of notes.doc.
    void SetUp() override {
        fs::create_directory(folder);
        Spit(folder / "b.htm", W("<html><BODY>Буки</body></html>"));
        Spit(folder / "a.TXT", W("Аз\r\n\r\nесмь"));
        // In code page 1251 the bytes e2 and e5 are в and е, the second in italics, hence
        // "в<i>е</i>" in the expected pages.
        Spit(folder / "c.rtf", "{\\rtf1\\ansicpg1251 \\'e2{\\i\\'e5}\\par}");
        Spit(folder / "notes.doc", "x");
    }
    // Keyed by name, so two snapshots compare equal whatever order the directory is read in.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            files[e.path().filename().string()] = Slurp(e.path());
        return files;
    }
    // streams is apart from dir, so captured output does not turn up in the merge folder. dir must
    // stay declared before folder, which is built from it: members are initialised in the order of
    // declaration.
    test::TempDir dir, streams;
    const fs::path folder = dir / "Словарь";
};

class Quiet : public Progress {
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
};

TEST_F(MergeCliTest, DefaultsWriteWhatTheWindowWould) {
    // Neither --name nor --title is given, so both come from the folder's name.
    Run r = Cli({folder.string(), "--toc"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const fs::path out = folder / "Словарь.htm";
    EXPECT_EQ(r.out, out.string() + "\n");
    const std::string want =
        W("<html><title>Словарь</title><body>\r\n<h1>Словарь</h1>\r\n"
          "<center><a href=#a>a</a> | <a href=#b>b</a> | <a href=#c>c</a></center>\r\n\r\n"
          "<p></p>\r\n<a name=a>Аз<p>есмь\r\n<a name=b>Буки\r\n<a name=c>в<i>е</i>\r\n\r\n"
          "\r\n</body></html>\r\n");
    EXPECT_TRUE(test::SameBytes(Slurp(out), want));

    // The same merge through the engine, as the window runs it.
    MergeRequest request;
    request.mergeFolder = folder;
    request.entries = {"a.TXT", "b.htm", "c.rtf"};
    request.title = W("Словарь");
    request.outputName = "Словарь";
    request.contents = true;
    Quiet quiet;
    // The engine writes to the same path, so the tool's file is moved away first, and out of the
    // folder, to keep both for the comparison.
    fs::rename(out, dir / "first.htm");
    MergeFiles(request, quiet);
    EXPECT_EQ(Slurp(out), Slurp(dir / "first.htm"));

    // A second run leaves its own output out of the list.
    r = Cli({folder.string(), "--toc"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(out), want);
}

TEST_F(MergeCliTest, OptionsAndEntries) {
    test::TempDir other;
    Spit(other / "x.htm", "<body>-X-</body>");
    // "-X-" cut after its first "-" leaves "X-", and as "-->" does not occur, the text runs on to
    // the end of the file. b.htm has no "-", so it is taken whole, tags included. The "=" form
    // ties values that begin with a dash to their options.
    Run r = Cli({folder.string(), "--name", "итог", "--title", "Мой\\tсловарь", "--from=-",
                 "--to=-->", "c.rtf", (other / "x.htm").string(), "b.htm"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, (folder / "итог.htm").string() + "\n");
    EXPECT_EQ(Slurp(folder / "итог.htm"),
              W("<html><title>Мой\tсловарь</title><body>\r\nв<i>е</i>\r\n\r\nX-</body>\r\n"
                "<html><BODY>Буки</body></html>\r\n\r\n</body></html>\r\n"));
    // An empty --to sets no end: the text still starts after <BODY>, but keeps the closing tags.
    r = Cli({folder.string(), "--name", "t", "--to", "", "b.htm"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(
        Slurp(folder / "t.htm"),
        W("<html><title>Словарь</title><body>\r\nБуки</body></html>\r\n\r\n</body></html>\r\n"));
}

TEST_F(MergeCliTest, BadInputWritesNothing) {
    fs::create_directory(dir / "empty");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{(dir / "none").string()}, "папка не найдена"},
        {{folder.string(), "b.htm", "gone.htm"}, "«gone.htm»"},
        {{folder.string(), "--name", "a/b"}, "разделителя пути"},
        {{folder.string(), "--name", ""}, "Не задано имя"},
        {{folder.string(), "--name", "b", "a.TXT", "b.htm"}, "стоит в списке"},
        {{folder.string(), "--title", "ω"}, "U+03C9"},
        {{folder.string(), "--from", "ω"}, "--from"},
    };
    // One snapshot serves the whole loop, so a file that a case leaves or changes fails that case
    // and those after it.
    const auto before = Files();
    for (const Case& c : cases) {
        Run r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(Files(), before) << c.message;
    }
}

}  // namespace
}  // namespace dravik
