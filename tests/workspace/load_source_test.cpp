/*
 * Checks how a source file becomes the text shown, the list of piece entries, the title and the
 * caption, and what the load leaves in the application state. Each load test writes a small file,
 * loads it through a store with its own folder, then compares the returned value with the state.
 * Piece sizes of 7 put the sources right at the limit between whole and split.
 */
#include "workspace/load_source.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {
using test::Spit;
using test::TempDir;
using test::W;

// TitleOf finds no title in a text under 1000 characters, so the padding makes any head long
// enough.
std::string Padded(const std::string& head) {
    return head + std::string(1000, ' ');
}

// No title and an empty title differ: nullopt against an empty string. The opening tag must match
// exactly, while the closing one may be in capitals.
TEST(Title, TakenFromTheFirstThousandCharacters) {
    struct Case {
        std::string text;
        std::optional<std::string> title;
    } cases[] = {
        {Padded(W("<title>Имя</title>")), W("Имя")},
        {Padded(W("<title>Имя</TITLE>")), W("Имя")},
        {Padded(W("<TITLE>Имя</TITLE>")), std::nullopt},  // the presence test is exact
        {Padded(W("<title lang=ru>Имя</title>")), std::nullopt},
        {Padded("<title></title>"), std::string()},
        {W("<title>Имя</title>") + std::string(981, ' '), std::nullopt},  // 999 characters
        {"<title>x" + std::string(995, ' ') + "</title>", std::nullopt},  // ends after 1000
        {Padded("</title><title>"), std::nullopt},
        {Padded("<title>a</title><title>b</title>"), std::string("a")},
    };
    for (const Case& c : cases) EXPECT_EQ(TitleOf(c.text), c.title) << c.text.substr(0, 40);
}

TEST(LoadSource, WholeSource) {
    TempDir dir, win;
    // Seven bytes at piece size 7 stay whole; only a longer text is split.
    PieceStore store(win.Path(), 7);
    Spit(dir / "glossary.htm", "1234567");
    AppState state;
    LoadedSource s = LoadSource(dir / "glossary.htm", store, state);
    EXPECT_EQ(s.viewText, "1234567");
    EXPECT_EQ(s.entries, std::vector<std::string>{"000"});
    EXPECT_FALSE(s.split);
    EXPECT_FALSE(std::filesystem::exists(store.PiecePath(1)));
    EXPECT_EQ(state.SrcName, "glossary.htm");
    EXPECT_EQ(state.SrcFolder, dir.Path());
    EXPECT_EQ(s.caption, "glossary.htm в " + dir.Path().string());
    EXPECT_EQ(state.CurPiece, 1);
}

TEST(LoadSource, SplitSourceShowsPieceOne) {
    TempDir dir, win;
    PieceStore store(win.Path(), 7);
    Spit(dir / "g.txt", "12345678");
    AppState state;
    // A stale piece number, so that the reset to 1 shows.
    state.CurPiece = 5;
    LoadedSource s = LoadSource(dir / "g.txt", store, state);
    EXPECT_TRUE(s.split);
    EXPECT_EQ(s.entries, (std::vector<std::string>{"*1", "*2"}));
    EXPECT_EQ(s.viewText, "1234567");
    EXPECT_EQ(store.LoadPiece(2), "8");
    EXPECT_EQ(state.CurPiece, 1);
}

TEST(LoadSource, RelativePathGivesTheFilesOwnFolder) {
    TempDir dir, win;
    PieceStore store(win.Path());
    std::filesystem::create_directories(dir / "sub");
    Spit(dir / "sub" / "e.htm", "");
    auto old = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the checks.
    std::filesystem::current_path(dir.Path());
    AppState state;
    LoadedSource s = LoadSource("sub/e.htm", store, state);
    std::filesystem::current_path(old);
    EXPECT_EQ(s.viewText, "");
    EXPECT_EQ(s.entries, std::vector<std::string>{"000"});
    EXPECT_FALSE(s.title);
    EXPECT_EQ(state.SrcFolder, dir / "sub");
    EXPECT_EQ(state.SrcName, "e.htm");
}

TEST(LoadSource, MissingFileChangesNothing) {
    TempDir dir, win;
    PieceStore store(win.Path());
    AppState state;
    // A name set beforehand shows that the failed read comes before the state is touched.
    state.SrcName = "before";
    EXPECT_THROW(LoadSource(dir / "none.htm", store, state), FileError);
    EXPECT_EQ(state.SrcName, "before");
}

}  // namespace
}  // namespace dravik
