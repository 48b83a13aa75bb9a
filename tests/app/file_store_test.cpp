/*
 * Checks the file store on real files: what the text and exact writes leave on disk, what a read
 * gives back, and which paths are refused. A test works in a TempDir of its own and looks at the
 * bytes through Slurp, so a write is not judged by ReadText alone.
 */
#include "app/file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

    // The length 6 is given because the second byte is NUL, where a plain C string would end.
    std::string binary("x\0\r\n\r\xFF", 6);
    WriteExact(dir / "b", binary);
    EXPECT_EQ(ReadText(dir / "b"), binary);
    WriteExact(dir / "empty", "");
    EXPECT_EQ(ReadText(dir / "empty"), "");
}

TEST(FileStore, AppendIsWriteOfOldContentAndText) {
    TempDir dir;
    WriteText(dir / "a", "A");
    AppendText(dir / "a", "B");
    EXPECT_EQ(Slurp(dir / "a"), "A\r\nB\r\n");
    EXPECT_THROW(AppendText(dir / "missing", "B"), FileError);
    // The failed append must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(FileStore, ReplacingWriteKeepsModeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    // The file has to exist before the chmod, so that the second write meets a mode to keep.
    WriteText(dir / "a", "old");
    ::chmod((dir / "a").c_str(), 0640);
    WriteText(dir / "a", "new");
    EXPECT_EQ(Slurp(dir / "a"), "new\r\n");
    struct stat st {};
    ::stat((dir / "a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The one entry is "a" itself; a temporary file left beside it would make two.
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

}  // namespace
}  // namespace dravik
