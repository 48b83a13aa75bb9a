// The folder listing of the merge window and of dravik-cli merge: the pattern and the order.
#include "merge/merge_folder.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

// The dot belongs to the pattern, so "ahtm" and "a.xhtml" fail, and the extension must end the
// name, so "a.htmx" and "a.rtf " with its space fail too. Nothing is needed before the dot.
TEST(MergeFolderTest, Pattern) {
    struct Case {
        std::string name;
        bool matches;
    } cases[] = {
        {"a.htm", true},      {"a.HTML", true}, {"a.Txt", true},    {"a.php", true},
        {"a.asp", true},      {"a.xml", true},  {"a.rtf", true},    {".htm", true},
        {"a.htm.bak", false}, {"a.doc", false}, {"ahtm", false},    {"a.htmx", false},
        {"a.", false},        {"", false},      {"a.xhtml", false}, {"a.rtf ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesMergePattern(c.name), c.matches) << c.name;
}

// "A.htm" and "a.htm" are equal in upper case, so their bytes decide. "_" follows "Z" because
// letters are compared as capitals; in lower case it would come first.
TEST(MergeFolderTest, OrderByTheUpperCaseTableThenByBytes) {
    // Each name sorts before the next.
    const std::vector<std::string> ordered = {"1.htm", "A.htm", "a.htm", "a_.htm",  "B.txt",
                                              "Z.xml", "_.htm", "Ё.htm", "ё2.htm",  "А.htm",
                                              "б.htm", "Я.rtf", "Ω.htm", "\xff.htm"};
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(MergeNameLess(ordered[i], ordered[i + 1]))
            << ordered[i] << " " << ordered[i + 1];
        // The reverse is checked too, since a comparison that is true both ways, or for equal
        // names, breaks the strict ordering sorting needs.
        EXPECT_FALSE(MergeNameLess(ordered[i + 1], ordered[i]))
            << ordered[i] << " " << ordered[i + 1];
    }
    EXPECT_FALSE(MergeNameLess("a.htm", "a.htm"));
}

TEST(MergeFolderTest, ListsTheMatchingFilesInOrderWithoutTheOutput) {
    test::TempDir dir;
    for (const char* name : {"b.HTM", "Я.rtf", "a.txt", "ё.htm", "Z.xml", "c.php", "d.asp",
                             "e.html", "f.doc", "g.htm.bak", "out.htm", "A.txt"})
        test::Spit(dir / name, "x");
    // A folder and a dangling link are left out although their names match; a link to a regular
    // file is listed.
    fs::create_directory(dir / "h.htm");
    fs::create_symlink(dir / "gone.htm", dir / "broken.htm");
    fs::create_symlink(dir / "a.txt", dir / "link.txt");
    const std::vector<std::string> all = {"A.txt", "a.txt",  "b.HTM",    "c.php",
                                          "d.asp", "e.html", "link.txt", "out.htm",
                                          "Z.xml", "ё.htm",  "Я.rtf"};
    EXPECT_EQ(MergeFolderEntries(dir.Path()), all);
    std::vector<std::string> withoutOut = all;
    // Index 7 is "out.htm".
    withoutOut.erase(withoutOut.begin() + 7);
    EXPECT_EQ(MergeFolderEntries(dir.Path(), "out.htm"), withoutOut);
    // The name left out is compared exactly, unlike the pattern, so other capitals exclude
    // nothing.
    EXPECT_EQ(MergeFolderEntries(dir.Path(), "OUT.htm"), all);
    // A missing folder is an error, not an empty list.
    EXPECT_THROW(MergeFolderEntries(dir / "none"), FileError);
}

}  // namespace
}  // namespace dravik
