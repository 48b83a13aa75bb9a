/*
 * Checks how a source is cut into numbered piece files and joined again, how pieces are named in
 * the list, and that the status text reads back as a number. Split gives 0 and writes no pieces
 * when the source fits into one; otherwise pieces count from 1 and Join needs that count.
 */
#include "app/piece_store.h"

#include <gtest/gtest.h>

#include "app/status_text.h"
#include "test_support.h"
#include "text/number.h"

namespace dravik {
namespace {
using test::Slurp;
using test::TempDir;

TEST(PieceStore, PiecesAreExact) {
    TempDir dir;
    PieceStore store(dir.Path());
    EXPECT_EQ(store.PiecePath(3), dir / "Temp" / "tz3");
    EXPECT_EQ(store.ScratchPath(), dir / "Temp" / "tz00");
    store.SavePiece(3, "abc");
    EXPECT_EQ(Slurp(dir / "Temp" / "tz3"), "abc");
    EXPECT_EQ(store.LoadPiece(3), "abc");
    // A piece that is nothing but a line end shows that none is added or trimmed.
    store.SavePiece(3, "\r\n");
    EXPECT_EQ(store.LoadPiece(3), "\r\n");
}

TEST(PieceStore, SplitRule) {
    // With pieces of 7, a source of 15 gives 7 + 7 + 1, so three pieces and a last length of 1; 14
    // gives two full ones, with no empty third.
    struct Case {
        size_t length;
        int pieces;
        size_t lastLength;
    } cases[] = {{7, 0, 0}, {8, 2, 1}, {14, 2, 7}, {15, 3, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        TempDir dir;
        PieceStore store(dir.Path(), 7);
        std::string source;
        // The letters run in a cycle of 26, so neighbouring pieces differ and Join would show a
        // wrong order.
        for (size_t i = 0; i < c.length; ++i) source.push_back(static_cast<char>('a' + i % 26));
        EXPECT_EQ(store.Split(source), c.pieces) << c.length;
        if (c.pieces == 0) {
            EXPECT_FALSE(std::filesystem::exists(store.Folder() / "tz1"));
            continue;
        }
        for (int k = 1; k < c.pieces; ++k) EXPECT_EQ(store.LoadPiece(k).size(), 7u);
        EXPECT_EQ(store.LoadPiece(c.pieces).size(), c.lastLength);
        EXPECT_EQ(store.Join(c.pieces), source);
    }
}

TEST(PieceStore, SplitAtTheRealPieceSize) {
    TempDir dir;
    PieceStore store(dir.Path());
    EXPECT_EQ(store.Split(std::string(kPieceSize, 'x')), 0);
    EXPECT_EQ(store.Split(std::string(kPieceSize + 1, 'x')), 2);
    EXPECT_EQ(store.LoadPiece(2), "x");
    // This split writes over the pieces of the one before: piece 2 held "x" and must now be full.
    EXPECT_EQ(store.Split(std::string(2 * kPieceSize, 'y')), 2);
    EXPECT_EQ(store.LoadPiece(2).size(), kPieceSize);
}

TEST(PieceStore, Entries) {
    // "000" is the single entry of an unsplit source and reads back as piece 0.
    EXPECT_EQ(PieceEntries(0), std::vector<std::string>{"000"});
    EXPECT_EQ(PieceEntries(3), (std::vector<std::string>{"*1", "*2", "*3"}));
    EXPECT_EQ(PieceOfEntry("*12"), 12);
    EXPECT_EQ(PieceOfEntry("000"), 0);
}

TEST(StatusText, ReadsBackAsItsNumber) {
    EXPECT_EQ(StatusText(1), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    EXPECT_EQ(StatusText(2), " 2: Контекстное меню по ПРАВОЙ кнопке");
    EXPECT_EQ(StatusText(3), " 3: Контекстное меню по ВОЙ кнопке");
    EXPECT_EQ(StatusText(0), " 0: Контекстное меню по ВОЙ кнопке");
    EXPECT_EQ(StatusText(-1), "-1: Контекстное меню по ВОЙ кнопке");
    for (int16_t n : {1, 2, 3, -1, 0}) EXPECT_EQ(ReadNumber(StatusText(n)), n);
}

}  // namespace
}  // namespace dravik
