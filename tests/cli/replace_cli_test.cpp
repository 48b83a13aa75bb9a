// dravik-cli replace end to end: the bytes it writes back and the line it prints.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"
#include "workspace/piece_store.h"

namespace dravik {
namespace {
using test::SameBytes;
using test::Slurp;
using test::Spit;
using test::W;

// Each test writes `file`, runs the tool on it through Replace, then checks what the run returned
// and the bytes left on disk. The fixture itself does not create `file`, so a test has to Spit it
// before calling Replace.
class ReplaceCli : public ::testing::Test {
  protected:
    using Run = test::CliRun;
    // `replace FILE` and the arguments.
    Run Replace(const std::vector<std::string>& args) {
        std::vector<std::string> all{"replace", file.string()};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunCli(all, dir.Path());
    }
    test::TempDir dir;
    // Built from `dir`, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::filesystem::path file = dir / "s.htm";
};

// "дом" in three cases at 0, 5 and 10.
const std::string kSmall = W("Дом\r\nдом\r\nДОМ\r\n-x");

// Positions count characters of kSmall and a selection is START:LENGTH, so 5:3 covers exactly the
// middle word. From 4:0 `below` reaches the words at 5 and 10; from 5:1 `above` reaches the one at
// 0. `^&` puts in the search text as typed, not as found: "Дом" becomes "[дом]". A search that
// finds nothing still exits with 0 and keeps the bytes.
TEST_F(ReplaceCli, WritesBackExactlyAndPrintsTheResult) {
    struct Case {
        std::vector<std::string> args;
        std::string want, out;
    } cases[] = {
        {{"--find", "дом", "--with", "кот"}, W("кот\r\nкот\r\nкот\r\n-x"), "Всего замен:3\n"},
        {{"--find", "дом", "--with", "кот", "--case"},
         W("Дом\r\nкот\r\nДОМ\r\n-x"),
         "Всего замен:1\n"},
        {{"--find", "дом", "--with", "", "--mode", "below", "--selection", "4:0"},
         W("Дом\r\n\r\n\r\n-x"),
         "Всего замен:2\n"},
        {{"--find", "дом", "--with", "[^&]", "--mode", "above", "--selection", "5:1"},
         W("[дом]\r\nдом\r\nДОМ\r\n-x"),
         "Всего замен:1\n"},
        {{"--find", "дом", "--with", "1", "--mode", "in", "--selection", "5:3"},
         W("Дом\r\n1\r\nДОМ\r\n-x"),
         "Всего замен:1\n"},
        {{"--find", "дом", "--with", "1", "--mode", "outside", "--selection", "5:3"},
         W("1\r\nдом\r\n1\r\n-x"),
         "Всего замен:2\n"},
        {{"--find", "^p", "--with", "^169\\^ "}, W("Дом© дом© ДОМ© -x"), "Всего замен:3\n"},
        {{"--find=-x", "--with", "^c^c", "--clipboard", "ё"},
         W("Дом\r\nдом\r\nДОМ\r\nёё"),
         "Всего замен:1\n"},
        {{"--find", "кот", "--with", "дом"}, kSmall, "Текст не найден\n"},
    };
    for (const Case& c : cases) {
        // Written afresh for each case, as the case before may have replaced the words this one
        // looks for.
        Spit(file, kSmall);
        Run r = Replace(c.args);
        EXPECT_EQ(r.rc, 0) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Slurp(file), c.want) << c.args[1];
    }
}

// One piece and a few characters: "ab" at the start, across the cut and at the end.
TEST_F(ReplaceCli, SplitSourceViewOrEveryPiece) {
    // With P for kPieceSize, the first "ab" and the dots take P-1 bytes, so the second "ab" lies
    // at P-1 and P, one byte on each side of the cut, and the third at P+4. Without a mode just
    // the first is replaced; with `pieces` the first and third are, since the middle one is whole
    // in neither piece.
    const std::string dots(kPieceSize - 3, '.');
    const std::string source = "ab" + dots + "ab...ab";
    ASSERT_EQ(source.size(), kPieceSize + 6);
    struct Case {
        std::vector<std::string> args;
        std::string want, out;
    } cases[] = {
        {{"--find", "AB", "--with", "X"}, "X" + dots + "ab...ab", "Всего замен:1\n"},
        {{"--find", "AB", "--with", "X", "--mode", "pieces"},
         "X" + dots + "ab...X",
         "Всего замен:2\n"},
        {{"--find", "zz", "--with", "X", "--mode", "pieces"}, source, "Текст не найден\n"},
    };
    for (const Case& c : cases) {
        Spit(file, source);
        Run r = Replace(c.args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(SameBytes(Slurp(file), c.want));
    }
}

// kSmall has 17 characters, so 0:19 runs past its end and 19:0 starts beyond it. `pieces`,
// accepted for the longer source above, is refused for this one.
TEST_F(ReplaceCli, BadInputLeavesTheFile) {
    struct Case {
        std::vector<std::string> args;
        // The part of the error text that is checked: the option at fault, not the whole wording.
        std::string says;
    } cases[] = {
        {{"--find", "", "--with", "x"}, "--find"},
        {{"--find", "a", "--with", "x", "--selection", "0:19"}, "--selection"},
        {{"--find", "a", "--with", "x", "--selection", "19:0"}, "--selection"},
        {{"--find", "a", "--with", "x", "--selection", "3"}, "--selection"},
        {{"--find", "a", "--with", "x", "--selection=-1:2"}, "--selection"},
        {{"--find", "a", "--with", "x", "--selection", "1:2x"}, "--selection"},
        {{"--find", "a", "--with", "x", "--mode", "pieces"}, "--mode pieces"},
        {{"--find", "a", "--with", "x", "--mode", "sideways"}, "--mode"},
        {{"--find", "\xE2\x82\xB9", "--with", "x"}, "--find"},  // ₹: not in the code page
        // Malformed UTF-8: "A" written in two bytes, NUL in two bytes, a lone surrogate.
        {{"--find", "\xC1\x81", "--with", "x", "--case"}, "--find"},
        {{"--find", "-x", "--with", "\xC0\x80"}, "--with"},
        {{"--find", "-x", "--with", "y", "--clipboard", "\xED\xA0\x80"}, "--clipboard"},
        {{"--find", "a"}, "--with"},
    };
    for (const Case& c : cases) {
        Spit(file, kSmall);
        Run r = Replace(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.rc, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(Slurp(file), kSmall) << what;
    }
    // A source that is not there gets the same exit status and a single line of error, and the run
    // must not create the file.
    std::filesystem::remove(file);
    Run missing = Replace({"--find", "a", "--with", "x"});
    EXPECT_EQ(missing.rc, 2);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace dravik
