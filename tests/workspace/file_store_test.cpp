#include "workspace/file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>

#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::TempDir;

TEST(FileStore, WriteAddsCrLfAndReadGivesEveryByte) {
    TempDir dir;
    WriteText(dir / "a.txt", "abc");
    EXPECT_EQ(Slurp(dir / "a.txt"), "abc\r\n");
    EXPECT_EQ(ReadText(dir / "a.txt"), "abc\r\n");

    std::string binary("x\0\r\n\r\xFF", 6);
    WriteExact(dir / "b", binary);
    EXPECT_EQ(ReadText(dir / "b"), binary);
    WriteExact(dir / "empty", "");
    EXPECT_EQ(ReadText(dir / "empty"), "");
}

// Read in blocks, a file is what ReadText reads, each block but the last of the size asked; a
// file that cannot be read is refused with ReadText's message.
TEST(FileStore, ReadInBlocksGivesReadTextsBytes) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 5000; ++i) bytes += std::to_string(i * 7919) + "\r\n\xFF";
    const size_t sizes[] = {0, 1, 999, 1000, 1001, 5000};
    const size_t blockSizes[] = {1, 7, 1000, 1 << 20};
    for (const size_t size : sizes) {
        WriteExact(dir / "f", bytes.substr(0, size));
        for (const size_t blockSize : blockSizes) {
            SCOPED_TRACE(std::to_string(size) + " bytes in blocks of " + std::to_string(blockSize));
            const std::vector<std::string> blocks = ReadTextBlocks(dir / "f", blockSize);
            ASSERT_FALSE(blocks.empty());
            std::string joined;
            for (size_t b = 0; b < blocks.size(); ++b) {
                if (b + 1 < blocks.size()) {
                    EXPECT_EQ(blocks[b].size(), blockSize);
                }
                joined += blocks[b];
            }
            EXPECT_EQ(joined, ReadText(dir / "f"));
            EXPECT_FALSE(blocks.size() > 1 && blocks.back().empty());
        }
    }
    for (const std::filesystem::path& bad : {dir / "nope.htm", dir.Path()}) {
        std::string whole, inBlocks;
        try {
            ReadText(bad);
        } catch (const FileError& e) {
            whole = e.what();
        }
        try {
            ReadTextBlocks(bad, 4096);
        } catch (const FileError& e) {
            inBlocks = e.what();
        }
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(inBlocks, whole);
    }
}

// A long file is read in blocks on several threads, each block at its place: the bytes are
// ReadText's, every block but the last of the size asked, for blocks that divide the file and
// blocks that do not.
TEST(FileStore, ALongFileReadInBlocksOnSeveralThreads) {
    TempDir dir;
    std::string bytes;
    for (uint32_t i = 0; bytes.size() < (size_t{9} << 20) + 12345; ++i)
        bytes += std::to_string(i * 2654435761u) + (i % 3 ? "\r\n" : "\xFF ");
    WriteExact(dir / "long", bytes);
    const size_t blockSizes[] = {size_t{1} << 20, (size_t{3} << 20) + 1, bytes.size(),
                                 bytes.size() + 1, size_t{16} << 20};
    for (const size_t blockSize : blockSizes) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const std::vector<std::string> blocks = ReadTextBlocks(dir / "long", blockSize);
        ASSERT_EQ(blocks.size(), (bytes.size() + blockSize - 1) / blockSize);
        std::string joined;
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (b + 1 < blocks.size()) {
                EXPECT_EQ(blocks[b].size(), blockSize);
            }
            joined += blocks[b];
        }
        EXPECT_TRUE(joined == bytes);
    }
}

// A recent file read in blocks with its stamp: the hash taken as the blocks are read is the one
// NoteContent takes of them, for blocks of whole blocks of the hash and for others, and the
// file counts as unchanged; the blocks are ReadTextBlocks's.
TEST(FileStore, TheHashOfARecentFileTakenAsItsBlocksAreRead) {
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < (size_t{19} << 19) + 321; ++i) text += std::to_string(i) + ";";
    WriteExact(dir / "f", text);
    const FileStamp before = StampOf(dir / "f");
    ASSERT_TRUE(before.recent);
    FileStamp whole = before;
    NoteContent(whole, text);
    for (const size_t blockSize : {size_t{1} << 20, size_t{2} << 20, (size_t{3} << 20) + 5,
                                   size_t{16} << 20, size_t{1000}}) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        FileStamp stamp = before;
        const std::vector<std::string> blocks = ReadTextBlocks(dir / "f", blockSize, stamp);
        EXPECT_EQ(stamp.hash, whole.hash);
        EXPECT_FALSE(ChangedSince(dir / "f", stamp));
        EXPECT_TRUE(blocks == ReadTextBlocks(dir / "f", blockSize));
    }
    // An old file is read without a hash.
    FileStamp old = before;
    old.recent = false;
    ReadTextBlocks(dir / "f", size_t{1} << 20, old);
    EXPECT_EQ(old.hash, 0u);
}

// The content noted of parts, as of a file written a moment ago, is that of their joined text,
// wherever the parts end (within a block of the hash, on its edge, empty ones among them): the
// file then counts as unchanged. One byte otherwise gives another hash.
TEST(FileStore, ContentOfPartsIsThatOfTheirJoinedText) {
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < (size_t{5} << 19); ++i) text += std::to_string(i) + ",";
    WriteExact(dir / "f", text);
    const FileStamp before = StampOf(dir / "f");
    ASSERT_TRUE(before.recent);
    FileStamp whole = before;
    NoteContent(whole, text);
    const std::vector<std::vector<size_t>> cuts = {{},
                                                   {1},
                                                   {size_t{1} << 20},
                                                   {(size_t{1} << 20) - 1, (size_t{1} << 20) - 1},
                                                   {7, 7, 7},
                                                   {size_t{3} << 19, size_t{3} << 19}};
    for (const auto& at : cuts) {
        std::vector<std::string_view> parts;
        size_t from = 0;
        for (const size_t cut : at) {
            parts.push_back(std::string_view(text).substr(from, cut - from));
            from = cut;
        }
        parts.push_back(std::string_view(text).substr(from));
        FileStamp stamp = before;
        NoteContent(stamp, parts);
        EXPECT_EQ(stamp.hash, whole.hash) << parts.size() << " parts";
        EXPECT_FALSE(ChangedSince(dir / "f", stamp));
    }
    std::string other = text;
    other[(size_t{1} << 20) + 5] ^= 1;  // in a block across the parts
    const std::string_view halves[] = {std::string_view(other).substr(0, size_t{3} << 19),
                                       std::string_view(other).substr(size_t{3} << 19)};
    FileStamp changed = before;
    NoteContent(changed, halves);
    EXPECT_NE(changed.hash, whole.hash);
}

TEST(FileStore, AppendIsWriteOfOldContentAndText) {
    TempDir dir;
    WriteText(dir / "a", "A");
    AppendText(dir / "a", "B");
    EXPECT_EQ(Slurp(dir / "a"), "A\r\nB\r\n");
    EXPECT_THROW(AppendText(dir / "missing", "B"), FileError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(FileStore, ReplacingWriteKeepsModeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    WriteText(dir / "a", "old");
    ::chmod((dir / "a").c_str(), 0640);
    WriteText(dir / "a", "new");
    EXPECT_EQ(Slurp(dir / "a"), "new\r\n");
    struct stat st {};
    ::stat((dir / "a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(FileStore, ErrorsNameThePath) {
    TempDir dir;
    try {
        ReadText(dir / "nope.htm");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), dir / "nope.htm");
        EXPECT_NE(std::string(e.what()).find("nope.htm"), std::string::npos);
    }
    EXPECT_THROW(ReadText(dir.Path()), FileError);  // a folder is not a file
    EXPECT_THROW(WriteText(dir / "no" / "such" / "x", "a"), FileError);
    EXPECT_THROW(CheckWritableFolder(dir / "no"), FileError);
    EXPECT_NO_THROW(CheckWritableFolder(dir.Path()));
}

TEST(FileStore, MessagesOfTheCommonErrorsAreRussian) {
    struct Case {
        int err;
        std::string text;
    } cases[] = {
        {ENOENT, "нет такого файла или папки"},
        {EACCES, "нет доступа"},
        {EISDIR, "это папка, а не файл"},
        {ENOSPC, "на диске нет места"},
        {EROFS, "файловая система только для чтения"},
        {EDQUOT, "превышена дисковая квота"},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemMessage(c.err), c.text) << c.err;
    TempDir dir;
    try {
        ReadText(dir / "nope.htm");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Не удалось прочитать файл " +
                                             (dir / "nope.htm").string() +
                                             ": нет такого файла или папки");
    }
}

// Each step of each routine fails as the injected fault says, and a failed write leaves the
// file that was there, and nothing beside it.
TEST(FileStore, InjectedFaultsFailTheirStepAndKeepTheOldFile) {
    TempDir dir;
    const auto p = dir / "a.txt";
    struct Case {
        const char* what;
        FileStep step;
        int err;
        std::function<void()> run;
        std::string message;
    } cases[] = {
        {"read", FileStep::Read, EACCES, [&] { ReadText(p); }, "прочитать файл"},
        {"write, create", FileStep::Create, EACCES, [&] { WriteText(p, "new"); }, "записать"},
        {"write, full", FileStep::Write, ENOSPC, [&] { WriteText(p, "new"); }, "записать"},
        {"exact, full", FileStep::Write, ENOSPC, [&] { WriteExact(p, "new"); }, "записать"},
        {"scratch, create", FileStep::Create, EROFS, [&] { OverwriteScratch(p, "new"); },
         "записать"},
        {"append, create", FileStep::Create, EACCES, [&] { AppendText(p, "new"); }, "дополнить"},
        {"append, full", FileStep::Write, ENOSPC, [&] { AppendText(p, "new-and-longer"); },
         "дополнить"},
        {"check, create", FileStep::Create, EACCES, [&] { CheckWritableFolder(dir.Path()); },
         "создать файл в папке"},
        {"rename", FileStep::Create, EACCES, [&] { RenameFile(dir / "b", p); }, "переименовать"},
    };
    for (const Case& c : cases) {
        WriteText(p, "old");
        test::Spit(dir / "b", "b");
        test::FailIn fault(dir.Path(), c.step, c.err);
        try {
            c.run();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(SystemMessage(c.err)), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Slurp(p), "old\r\n") << c.what;
        EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"a.txt", "b"})) << c.what;
    }
    // Off again: the same calls succeed.
    WriteText(p, "new");
    EXPECT_EQ(ReadText(p), "new\r\n");
}

// The closing CR LF added in place leaves the bytes, the file and its mode that the whole write
// leaves, written through a link. Where the whole write would leave something else, or the
// fault hook has a fault for one of its steps, nothing is written and the caller writes it whole.
TEST(FileStore, TheClosingLineEndIsAddedInPlaceOnlyWhereTheWholeWriteGivesTheSame) {
    TempDir dir;
    const auto p = dir / "a.htm";
    test::Spit(p, "text");
    ::chmod(p.c_str(), 0640);
    std::filesystem::create_symlink(p, dir / "link.htm");
    struct stat before {};
    ::stat(p.c_str(), &before);
    EXPECT_TRUE(AppendLineEndKept(dir / "link.htm", 4));
    EXPECT_EQ(Slurp(p), "text\r\n");
    struct stat after {};
    ::stat(p.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.htm"));
    std::filesystem::remove(dir / "link.htm");

    struct Case {
        const char* what;
        uint64_t size;
        std::function<void()> arrange;
    } cases[] = {
        {"another size", 5, [] {}},
        {"missing", 4, [&] { std::filesystem::remove(p); }},
        {"a second name", 4, [&] { std::filesystem::create_hard_link(p, dir / "b.htm"); }},
        {"a set-group bit", 4, [&] { ::chmod(p.c_str(), 02640); }},
        {"a folder", 4,
         [&] {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        test::Spit(p, "text");
        c.arrange();
        EXPECT_FALSE(AppendLineEndKept(p, c.size)) << c.what;
        if (std::filesystem::is_regular_file(p)) {
            EXPECT_EQ(Slurp(p), "text") << c.what;
        }
    }
    for (FileStep step : {FileStep::Create, FileStep::Write, FileStep::Flush, FileStep::Rename}) {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        test::Spit(p, "text");
        auto fault = test::FailIn::File(p, step, ENOSPC);
        EXPECT_FALSE(AppendLineEndKept(p, 4)) << static_cast<int>(step);
        EXPECT_EQ(Slurp(p), "text");
    }
}

// A file written in parts is seen whole or not at all: the old file stays until the commit, a
// part written again lands where it was, and a writer given up, or one whose write, flush or
// rename fails, leaves the old file and no temporary one.
TEST(FileStore, AFileWrittenInPartsAppearsOnlyWhenCommitted) {
    TempDir dir;
    const auto p = dir / "a.txt";
    test::Spit(p, "old");
    {
        FileWriter file(p);
        file.Write("new ");
        file.WriteParts({"in ", "parts"});
        file.WriteAt(4, "IN");
        EXPECT_EQ(file.Size(), 12u);
        EXPECT_EQ(Slurp(p), "old");
        EXPECT_TRUE(file.Commit().empty());
    }
    EXPECT_EQ(Slurp(p), "new IN parts");
    {
        FileWriter file(p);
        file.Write("given up");
    }
    EXPECT_EQ(Slurp(p), "new IN parts");
    EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"a.txt"});

    // Kept: the old bytes go to the backup at the commit.
    {
        FileWriter file(p, true, true);
        file.Write("kept");
        EXPECT_EQ(file.Commit(), dir / "a.txt.bak");
    }
    EXPECT_EQ(Slurp(p), "kept");
    EXPECT_EQ(Slurp(dir / "a.txt.bak"), "new IN parts");
    std::filesystem::remove(dir / "a.txt.bak");

    for (FileStep step : {FileStep::Write, FileStep::Flush, FileStep::Rename}) {
        test::FailIn fault(dir.Path(), step, ENOSPC);
        try {
            FileWriter file(p, true, true);
            file.Write("first part");
            file.Write("second part");
            file.Commit();
            ADD_FAILURE() << "no failure at step " << static_cast<int>(step);
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(SystemMessage(ENOSPC)), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Slurp(p), "kept");
        EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"a.txt"});
    }
}

// Only a regular file passes, and the check never waits: a pipe without a writer is refused at
// once, not read from. An unreadable file is had through the fault hook, as root too.
TEST(FileStore, CheckReadableTakesOnlyARegularFile) {
    TempDir dir;
    test::Spit(dir / "a.htm", "A");
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const test::FailIn locked = test::FailIn::File(dir / "locked.htm", FileStep::Read, EACCES);
    test::Spit(dir / "locked.htm", "L");
    struct Case {
        std::filesystem::path path;
        std::string reason;  // empty: readable
    } cases[] = {
        {dir / "a.htm", ""},
        {dir / "gone.htm", "нет такого файла или папки"},
        {dir / "sub", "это папка, а не файл"},
        {dir / "pipe", "это не файл"},
        {"/dev/null", "это не файл"},
        {dir / "locked.htm", "нет доступа"},
    };
    for (const Case& c : cases) {
        try {
            CheckReadable(c.path);
            EXPECT_EQ(c.reason, "") << c.path;
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Не удалось прочитать файл " + c.path.string() + ": " + c.reason);
            EXPECT_EQ(e.Path(), c.path);
        }
    }
}

}  // namespace
}  // namespace dravik

namespace dravik {
namespace {

// A text in parts is written and compared as the joined text would be, wherever the parts are
// cut (empty parts, a part across the blocks a comparison reads).
TEST(FileStore, PartsAreWrittenAndComparedAsTheirJoinedText) {
    TempDir dir;
    const std::string big(3 * (1 << 20) + 7, 'q');
    // Long enough to be compared on several threads, its parts cut across the blocks.
    std::string large(9 * (1 << 20) + 3, 'r');
    for (size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
    const std::string_view l(large);
    struct Case {
        std::vector<std::string_view> parts;
    } cases[] = {
        {{}},
        {{"", "", ""}},
        {{"abc"}},
        {{"a", "", "bc\r\n", "\r", "\n"}},
        {{std::string_view(big).substr(0, 5), std::string_view(big).substr(5, 1 << 20),
          std::string_view(big).substr(5 + (1 << 20))}},
        {{std::string_view(big), "tail"}},
        {{l.substr(0, (1 << 20) - 1), "", l.substr((1 << 20) - 1, 5 << 20),
          l.substr((6 << 20) - 1)}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (std::string_view part : c.parts) joined += part;
        SCOPED_TRACE(joined.size());
        WriteTextParts(dir / "text", c.parts);
        EXPECT_TRUE(test::SameBytes(Slurp(dir / "text"), joined + "\r\n"));
        WriteExactParts(dir / "exact", c.parts);
        EXPECT_TRUE(test::SameBytes(Slurp(dir / "exact"), joined));
        EXPECT_TRUE(WriteKeptParts(dir / "kept", c.parts, true, false).empty());
        EXPECT_TRUE(test::SameBytes(Slurp(dir / "kept"), joined + "\r\n"));
        EXPECT_TRUE(FileHolds(dir / "exact", c.parts));
        // One byte more, less or other is not the same.
        std::vector<std::string_view> more = c.parts;
        more.emplace_back("x");
        EXPECT_FALSE(FileHolds(dir / "exact", more));
        EXPECT_FALSE(FileHolds(dir / "text", c.parts));
        for (size_t at : {size_t{0}, joined.size() / 2, joined.size() - 1}) {
            if (joined.empty()) break;
            std::string other = joined;
            other[at] ^= 1;
            test::Spit(dir / "other", other);
            EXPECT_FALSE(FileHolds(dir / "other", c.parts)) << at;
        }
    }
    // Kept: the old file under its backup name, the new one whole.
    test::Spit(dir / "source", "old");
    const std::filesystem::path backup =
        WriteKeptParts(dir / "source", std::vector<std::string_view>{"n", "ew"}, false, true);
    EXPECT_EQ(backup, dir / "source.bak");
    EXPECT_EQ(Slurp(backup), "old");
    EXPECT_EQ(Slurp(dir / "source"), "new");
    // A write that fails half-way leaves the old file.
    {
        const test::FailIn fail(dir.Path(), FileStep::Write, ENOSPC);
        EXPECT_THROW(WriteTextParts(dir / "source", std::vector<std::string_view>{"a", "b"}),
                     FileError);
    }
    EXPECT_EQ(Slurp(dir / "source"), "new");
}

}  // namespace
}  // namespace dravik
