#include "workspace/piece_store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "workspace/file_store.h"

#include "test_support.h"
#include "text/number.h"
#include "workspace/status_text.h"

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
    store.SavePiece(3, "\r\n");
    EXPECT_EQ(store.LoadPiece(3), "\r\n");
}

TEST(PieceStore, SplitRule) {
    struct Case {
        size_t length;
        int pieces;
        size_t lastLength;
    } cases[] = {{7, 0, 0}, {8, 2, 1}, {14, 2, 7}, {15, 3, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        TempDir dir;
        PieceStore store(dir.Path(), 7);
        std::string source;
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
    EXPECT_EQ(store.Split(std::string(2 * kPieceSize, 'y')), 2);
    EXPECT_EQ(store.LoadPiece(2).size(), kPieceSize);
}

TEST(PieceStore, Entries) {
    EXPECT_EQ(PieceEntries(0), std::vector<std::string>{"000"});
    EXPECT_EQ(PieceEntries(3), (std::vector<std::string>{"*1", "*2", "*3"}));
    EXPECT_EQ(PieceOfEntry("*12"), 12);
    EXPECT_EQ(PieceOfEntry("000"), 0);
}

// A store in memory answers every call as the piece files do, and touches no file: not even its
// folder is made.
TEST(PieceStore, InMemoryAnswersAsThePieceFilesAndWritesNothing) {
    TempDir dir;
    const PieceStore files(dir / "files", 5);
    const PieceStore memory = PieceStore::InMemory(dir / "memory", 5);
    EXPECT_TRUE(memory.InMemory());
    EXPECT_FALSE(files.InMemory());
    EXPECT_EQ(memory.PiecePath(2), dir / "memory" / "Temp" / "tz2");
    EXPECT_EQ(memory.ScratchPath(), std::filesystem::path());
    const std::string source = "ab\r\ncd\tef\r\ngh\ri";  // 15 bytes: three pieces
    for (const PieceStore* store : {&files, &memory}) {
        SCOPED_TRACE(store->InMemory() ? "memory" : "files");
        EXPECT_EQ(store->Split(source), 3);
        EXPECT_EQ(store->Split("abcde"), 0);  // not longer than a piece: nothing changes
        EXPECT_EQ(store->Join(3), source);
        EXPECT_EQ(store->TotalSize(3), 15u);
        store->SavePiece(2, "\r\n");
        store->KeepPiece(3, std::string("xyz\r"));
        store->SavePiece(5, "");  // a piece may be empty, and past the last
        std::vector<std::string> loaded;
        EXPECT_EQ(store->Views(3, loaded),
                  (std::vector<std::string_view>{"ab\r\nc", "\r\n", "xyz\r"}));
        EXPECT_EQ(store->LoadPiece(5), "");
        EXPECT_EQ(store->TotalSize(5), 11u);
        EXPECT_EQ(store->Join(3), "ab\r\nc\r\nxyz\r");
    }
    // A piece never saved is missing as a file is, with the same message.
    for (const PieceStore* store : {&files, &memory}) {
        try {
            store->LoadPiece(4);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Path(), store->PiecePath(4));
            EXPECT_EQ(std::string(e.what()), "Не удалось прочитать файл " +
                                                 store->PiecePath(4).string() +
                                                 ": нет такого файла или папки");
        }
    }
    std::vector<std::string> loaded;
    EXPECT_THROW(memory.Views(4, loaded), FileError);
    // A copy holds the same table.
    const PieceStore copy = memory;
    copy.SavePiece(1, "new");
    EXPECT_EQ(memory.LoadPiece(1), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "memory"));
}

// A text given away is split as a copied one is: in memory its pieces are slices of it, each
// answering alone, a piece saved again or taken no longer one, the others unchanged by it.
TEST(PieceStore, AGivenTextIsSplitAsACopiedOne) {
    TempDir dir;
    const PieceStore files(dir / "files", 4);
    const PieceStore memory = PieceStore::InMemory(dir / "memory", 4);
    const std::string source = "abcd\r\nef\tghij";  // 13 bytes: four pieces
    for (const PieceStore* store : {&files, &memory}) {
        SCOPED_TRACE(store->InMemory() ? "memory" : "files");
        store->SavePiece(6, "past");  // a piece past the last stays as it was
        EXPECT_EQ(store->SplitGiven("abc"), 0);
        EXPECT_EQ(store->SplitGiven(source), 4);
        EXPECT_EQ(store->TotalSize(4), 13u);
        std::vector<std::string> loaded;
        EXPECT_EQ(store->Views(4, loaded),
                  (std::vector<std::string_view>{"abcd", "\r\nef", "\tghi", "j"}));
        std::string second = store->LoadPiece(2);
        second += "!";
        store->KeepPiece(2, std::move(second));
        store->SavePiece(4, "");
        EXPECT_EQ(store->Join(4), "abcd\r\nef!\tghi");
        EXPECT_EQ(store->LoadPiece(6), "past");
        // Split again over slices of the first text: each piece the new one's.
        EXPECT_EQ(store->SplitGiven(std::string(9, 'z')), 3);
        EXPECT_EQ(store->Join(3), std::string(9, 'z'));
        EXPECT_EQ(store->LoadPiece(4), "");
        // A piece taken is the piece; in memory it is then gone, a piece file stays.
        EXPECT_EQ(store->TakePiece(2), "zzzz");
        EXPECT_EQ(store->TakePiece(6), "past");
        if (store->InMemory())
            EXPECT_THROW(store->LoadPiece(2), FileError);
        else
            EXPECT_EQ(store->LoadPiece(2), "zzzz");
        EXPECT_EQ(store->LoadPiece(3), "z");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "memory"));
}

// Blocks of whole pieces are split as their joined text is, in memory and into piece files;
// taken in any order from several threads, a piece is whole however the pages of the pieces
// taken before it were given back, and the pieces left are untouched.
TEST(PieceStore, GivenBlocksAreSplitAsTheirJoinedText) {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i * 31) + "\r\n";
    struct Case {
        size_t pieceSize;
        size_t piecesPerBlock;
    } cases[] = {{4, 1}, {4, 3}, {5000, 1}, {5000, 4}, {65536, 1}, {65536, 2}, {10007, 16}};
    for (const Case& c : cases) {
        for (const bool inMemory : {true, false}) {
            SCOPED_TRACE(std::to_string(c.pieceSize) + " x " + std::to_string(c.piecesPerBlock) +
                         (inMemory ? ", memory" : ", files"));
            TempDir dir;
            const std::string source = text.substr(0, c.pieceSize > 4 ? text.size() : 97);
            const size_t blockSize = c.pieceSize * c.piecesPerBlock;
            std::vector<std::string> blocks;
            for (size_t at = 0; at < source.size(); at += blockSize)
                blocks.push_back(source.substr(at, blockSize));
            const PieceStore store = inMemory ? PieceStore::InMemory(dir / "w", c.pieceSize)
                                              : PieceStore(dir / "w", c.pieceSize);
            const PieceStore copied = PieceStore::InMemory(dir / "c", c.pieceSize);
            const int count = copied.Split(source);
            ASSERT_EQ(store.SplitGivenBlocks(std::move(blocks)), count);
            EXPECT_EQ(store.Join(count), source);
            std::vector<std::string> taken(static_cast<size_t>(count));
            // The odd pieces first, then the even ones, each half on four threads at once.
            for (const int first : {1, 2}) {
                std::vector<std::thread> workers;
                for (int w = 0; w < 4; ++w)
                    workers.emplace_back([&, w] {
                        for (int k = first + 2 * w; k <= count; k += 8)
                            taken[static_cast<size_t>(k - 1)] = store.TakePiece(k);
                    });
                for (std::thread& t : workers) t.join();
            }
            for (int k = 1; k <= count; ++k)
                ASSERT_EQ(taken[static_cast<size_t>(k - 1)], copied.LoadPiece(k)) << k;
        }
    }
    TempDir dir;
    const PieceStore store = PieceStore::InMemory(dir.Path(), 4);
    EXPECT_EQ(store.SplitGivenBlocks({"abc"}), 0);
    EXPECT_EQ(store.SplitGivenBlocks({"abcd", "e"}), 2);
    EXPECT_THROW(store.SplitGivenBlocks({"abcde", "f"}), std::invalid_argument);
    EXPECT_THROW(store.SplitGivenBlocks({"", "abcdef"}), std::invalid_argument);
}

// A piece dropped gives back only the pages of its own: the pieces around it, in its block and
// in the next, read as before while others are dropped on four threads at once. A piece dropped
// is missing; dropping it again, or one never saved, is nothing; a piece file stays.
TEST(PieceStore, ADroppedPieceGivesBackOnlyItsOwnPages) {
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i * 37) + "\r\n";
    struct Case {
        size_t pieceSize;
        size_t piecesPerBlock;
    } cases[] = {{5000, 1}, {5000, 4}, {4096, 3}, {3 * 4096 + 1, 5}, {65536, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pieceSize) + " x " + std::to_string(c.piecesPerBlock));
        TempDir dir;
        const size_t blockSize = c.pieceSize * c.piecesPerBlock;
        std::vector<std::string> blocks;
        for (size_t at = 0; at < text.size(); at += blockSize)
            blocks.push_back(text.substr(at, blockSize));
        const PieceStore store = PieceStore::InMemory(dir / "w", c.pieceSize);
        const PieceStore copied = PieceStore::InMemory(dir / "c", c.pieceSize);
        const int count = copied.Split(text);
        ASSERT_EQ(store.SplitGivenBlocks(std::move(blocks)), count);
        std::vector<std::string> none;
        const std::vector<std::string_view> views = store.Views(count, none);
        // Every third piece kept, the others dropped.
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&, w] {
                for (int k = 1 + w; k <= count; k += 4)
                    if (k % 3 != 0) store.DropPiece(k);
            });
        for (std::thread& t : workers) t.join();
        for (int k = 1; k <= count; ++k) {
            if (k % 3 == 0) {
                ASSERT_EQ(views[static_cast<size_t>(k - 1)], copied.LoadPiece(k)) << k;
                ASSERT_EQ(store.TakePiece(k), copied.LoadPiece(k)) << k;
            } else {
                EXPECT_THROW((void)store.LoadPiece(k), FileError) << k;
            }
            store.DropPiece(k);
        }
        store.DropPiece(count + 1);
        store.DropPiece(0);
    }
    TempDir dir;
    const PieceStore files(dir.Path(), 4);
    ASSERT_EQ(files.Split("abcdefgh"), 2);
    files.DropPiece(1);
    EXPECT_EQ(files.LoadPiece(1), "abcd");
}

// The workers of a build load and save their pieces at once, over slices of a given text too.
TEST(PieceStore, InMemoryTakesPiecesFromManyThreadsAtOnce) {
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "given" : "copied");
        TempDir dir;
        const PieceStore store = PieceStore::InMemory(dir.Path(), 4);
        ASSERT_EQ(given ? store.SplitGiven(std::string(4 * 64, '.'))
                        : store.Split(std::string(4 * 64, '.')),
                  64);
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w)
            workers.emplace_back([&store, w] {
                for (int round = 0; round < 50; ++round)
                    for (int k = 1 + w; k <= 64; k += 8) {
                        std::string piece = store.LoadPiece(k);
                        piece += std::to_string(k % 10);
                        store.KeepPiece(k, std::move(piece));
                        (void)store.TotalSize(64);
                    }
            });
        for (std::thread& t : workers) t.join();
        for (int k = 1; k <= 64; ++k)
            EXPECT_EQ(store.LoadPiece(k),
                      "...." + std::string(50, static_cast<char>('0' + k % 10)));
    }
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
