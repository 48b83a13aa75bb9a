// dravik-cli on bad input: what it says, and that no file is lost or half-written. The rows of
// docs/robustness.md that the command line shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "builder/build_types.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::CliRun;
using test::FolderBytes;
using test::Names;
using test::Slurp;
using test::Spit;
using test::W;

// The bytes of a literal that holds NUL bytes.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
    // N counts the NUL that ends the literal, so N - 1 keeps the NULs inside it and drops the last
    // one. Building from the bare pointer would stop at the first NUL: "x\0y" has N = 4 and gives
    // three bytes here, not one.
    return std::string(s, N - 1);
}

const std::string kSource = W("<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>");

// Runs the tool on files in `dir` and compares exit code, messages and folder contents. The tests
// mostly take a snapshot of the folder, run the tool, and expect either the same snapshot or an
// exact set of new bytes.
class RobustCliTest : public ::testing::Test {
  protected:
    // `prefix` holds the words of a command that starts the tool, such as setpriv in the
    // unprivileged test; without it the tool is started directly.
    CliRun Cli(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
        return test::RunCli(args, streams.Path(), prefix);
    }
    static std::vector<std::string> Build(const fs::path& source, const std::string& type,
                                          std::vector<std::string> more = {}) {
        return test::BuildArgs(source, type, std::move(more));
    }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Files(const fs::path& folder) {
        return test::FolderBytes(folder);
    }
    // Captured output goes to a folder of its own, so that a comparison of `dir` before and after
    // a run shows what the tool did there and not the capture files.
    test::TempDir dir, streams;
};

TEST_F(RobustCliTest, SourcesThatCannotBeBuiltChangeNothing) {
    fs::create_directory(dir / "folder.htm");
    Spit(dir / "empty.htm", "");
    // The first two sources fail on reading, and the message gives the system's reason. The empty
    // one can be read but has nothing to build from, so its message is worded differently.
    struct Case {
        std::string source, message;
    } cases[] = {
        {"missing.htm", "Не удалось прочитать файл " + (dir / "missing.htm").string() +
                            ": нет такого файла или папки"},
        {"folder.htm",
         "Не удалось прочитать файл " + (dir / "folder.htm").string() + ": это папка, а не файл"},
        {"empty.htm",
         "исходный файл пуст, словарь собирать не из чего: " + (dir / "empty.htm").string()},
    };
    // One snapshot serves all six runs (three sources, two types): a failed run must leave nothing
    // behind for the next one either.
    const auto before = Files(dir.Path());
    for (const Case& c : cases) {
        for (const char* type : {"bible", "table"}) {
            CliRun r = Cli(Build(dir / c.source, type));
            EXPECT_EQ(r.rc, 2) << c.source;
            EXPECT_EQ(r.err, "dravik-cli: " + c.message + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Files(dir.Path()), before) << c.source;
        }
    }
}

TEST_F(RobustCliTest, BinarySourceKeepsEveryByte) {
    // The NULs stand before the first article, inside a heading and in a body. 0xFF and 0x98
    // follow because 0x98 has no character in Windows-1251: a road that decoded the text or
    // handled it as C strings would lose bytes here.
    const std::string source = Bytes("x\0<p><b>A\0B</b> z\0\xFF\x98<p><b>C</b> y");
    Spit(dir / "bin.htm", source);
    // The table is built first because the Bible road below writes over bin.htm, adding a line end
    // to it.
    CliRun r = Cli(Build(dir / "bin.htm", "table", {"--no-save"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    // The text before the first start marker, "x" and its NUL, stays as a line of its own between
    // the dictionary's name and the articles.
    EXPECT_EQ(Slurp(dir / "bin.txt"),
              W("Словарь") + Bytes("\r\nx\0\r\nA\0B\t z\0\xFF\x98\r\nC\t y\r\n"));
    r = Cli(Build(dir / "bin.htm", "bible"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "bin.htm"), source + "\r\n");
    // The numbers are byte offsets of the articles in the source, counted from 0 with NULs
    // included: "x\0" puts the first <p> at 2, and the 18 bytes up to the end of "\x98" put the
    // second at 20.
    EXPECT_EQ(Slurp(dir / "bin.idx"), W("Словарь") + Bytes("\r\nA\0B\r\n2\r\nC\r\n20\r\n\r\n"));
}

// Markers that find no heading, or an odd one: the report's article count says what was found;
// a road that finds no article writes nothing, says so and fails, and the outputs of the others
// are written.
TEST_F(RobustCliTest, MarkersThatOccurNowhereOverlapOrHoldTabsAndLineEnds) {
    const std::string plain = "<p><b>A</b> x<p><b>B</b> y";
    const std::string tabbed = "<p><b>A\t</b> x\r\n<p><b>B\t</b> y";
    const std::string lines = "x\r\n<p>A: x\r\n<p>B: y\n<p>C: z";
    struct Case {
        const char* what;
        std::string source, start, end;
        int bible, text;  // articles of the Bible-program road and of the three text roads
    } cases[] = {
        {"nowhere", plain, "<h1>", "</h1>", 0, 0},
        {"equal", plain, "<b>", "<b>", 2, 0},  // empty headings; the text roads find no end
        {"end inside start", plain, "<p><b>", "<b>", 2, 0},
        {"start inside end", plain, "b>", "</b>", 2, 0},
        {"tab", tabbed, "<p><b>", "\\t</b>", 2, 0},   // the text roads turn tabs into blanks
        {"line end", lines, "\\r\\n<p>", ":", 2, 2},  // the lone LF starts no article
    };
    // Grows from case to case, because outputs of earlier cases stay in the folder: "nowhere"
    // leaves m.htm alone, "equal" adds m.idx, and the three text outputs come with "line end".
    std::vector<std::string> names{"m.htm"};
    for (const Case& c : cases) {
        for (const char* type : {"bible", "table", "csv", "dsl"}) {
            // Written anew for each type, since a Bible build changes m.htm itself and the next
            // road must start from the same bytes.
            Spit(dir / "m.htm", c.source);
            // Taken inside the loop, after the source is restored: outputs of earlier runs belong
            // to the state that a failing run has to preserve.
            const auto before = FolderBytes(dir.Path());
            CliRun r = Cli({"build", (dir / "m.htm").string(), "--name", "N", "--start", c.start,
                            "--end", c.end, "--type", type});
            const int n = std::string(type) == "bible" ? c.bible : c.text;
            // Checked before the exit code, so a run that fails must still report its zero. The
            // line end after the number keeps an expected 2 from matching 20.
            EXPECT_NE(r.out.find("\nСтатей: " + std::to_string(n) + "\n"), std::string::npos)
                << c.what << " " << type << ": " << r.out;
            if (n == 0) {
                EXPECT_EQ(r.rc, 2) << c.what << " " << type;
                EXPECT_EQ(r.err, "dravik-cli: " + std::string(kNoArticlesMessage) + "\n");
                EXPECT_EQ(r.out.find("Конечный файл"), std::string::npos) << r.out;
                EXPECT_EQ(FolderBytes(dir.Path()), before) << c.what << " " << type;
                continue;
            }
            ASSERT_EQ(r.rc, 0) << c.what << " " << type << ": " << r.err;
            // The Bible road's new file is the index; its .htm is the source's own name and so
            // already in the list. The csv and dsl types are their own extensions.
            const std::string ext = std::string(type) == "bible"   ? "idx"
                                    : std::string(type) == "table" ? "txt"
                                                                   : type;
            // Several cases produce m.idx, and a second entry would make the list longer than the
            // folder's.
            if (std::find(names.begin(), names.end(), "m." + ext) == names.end())
                names.push_back("m." + ext);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(dir.Path()), names) << c.what;
    }
    // What the index of equal markers holds; the table of a start marker that holds the end
    // marker has no heading, and so is not written.
    Spit(dir / "m.htm", plain);
    // No --type is given, and the index is still written. The source was put back just above
    // because the last case left other text in m.htm.
    ASSERT_EQ(Cli({"build", (dir / "m.htm").string(), "--name", "N", "--start", "<b>", "--end",
                   "<b>", "--no-save"})
                  .rc,
              0);
    // With <b> as both markers the headings are empty, and each is written as a single blank. The
    // offsets are those of the first <b> of each article: 3, after "<p>", and 16, after the 13
    // bytes of the first article and another "<p>".
    EXPECT_EQ(Slurp(dir / "m.idx"), "N\r\n\r\n \r\n3\r\n \r\n16\r\n");
    // This table was left by the "line end" case. The run below finds no article and must leave it
    // byte for byte as it is.
    const std::string table = Slurp(dir / "m.txt");
    ASSERT_EQ(Cli({"build", (dir / "m.htm").string(), "--name", "N", "--start", "<p><b>", "--end",
                   "<b>", "--type", "table", "--no-save"})
                  .rc,
              2);
    EXPECT_EQ(Slurp(dir / "m.txt"), table);
}

// Root reads and writes whatever the permission bits say; this runs the tool as nobody.
TEST_F(RobustCliTest, UnprivilegedUserMeetsAFolderItCannotWriteAndAFileItCannotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the tool as another user";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    // Clearing the supplementary groups matters as much as the ids: a group kept from root could
    // still grant access. TMPDIR is set so that the tool does not inherit a temporary folder this
    // user cannot write to.
    const std::vector<std::string> nobody{"setpriv",        "--reuid=65534", "--regid=65534",
                                          "--clear-groups", "env",           "TMPDIR=/tmp"};
    // Execute permission on the tool itself is not enough, as each folder above it must be
    // searchable too. Testing as the other user covers both, and a build tree under a private home
    // folder leads to a skip, not a failure.
    if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
                     std::string(DRAVIK_CLI) + "'")
                        .c_str()) != 0)
        GTEST_SKIP() << "the tool is out of reach of an unprivileged user: " << DRAVIK_CLI;

    ::chmod(dir.Path().c_str(), 0755);  // readable, not writable, for others
    // The two sources separate the two failures. s.htm can be read by others, so its builds fail
    // on creating the output; locked.htm belongs to root with mode 0600, so its build fails on
    // reading. The modes are set by hand to be independent of the umask.
    Spit(dir / "s.htm", kSource);
    Spit(dir / "s.txt", "old table");
    Spit(dir / "locked.htm", kSource);
    ::chmod((dir / "s.htm").c_str(), 0644);
    ::chmod((dir / "locked.htm").c_str(), 0600);
    const auto before = Files(dir.Path());

    for (const char* type : {"bible", "table", "csv", "dsl"}) {
        CliRun r = Cli(Build(dir / "s.htm", type), nobody);
        EXPECT_EQ(r.rc, 2) << type;
        // The message names the folder, not an output file, and is the same for the four types,
        // even where s.txt already exists.
        EXPECT_EQ(r.err, "dravik-cli: Не удалось создать файл в папке " + dir.Path().string() +
                             ": нет доступа\n");
    }
    CliRun r = Cli(Build(dir / "locked.htm", "table"), nobody);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "dravik-cli: Не удалось прочитать файл " + (dir / "locked.htm").string() +
                         ": нет доступа\n");
    // One comparison covers the five runs, the old table in s.txt included.
    EXPECT_EQ(Files(dir.Path()), before);
}

// A size-limited file system, where the machine lets the test mount one.
class FullDiskCliTest : public RobustCliTest {
  protected:
    void SetUp() override {
        disk = dir / "disk";
        fs::create_directory(disk);
        const std::string cmd =
            "mount -t tmpfs -o size=64k tmpfs '" + disk.string() + "' >/dev/null 2>&1";
        // The mount is tried only as root. Where it fails, as in a container without the right to
        // mount, `mounted` stays false and the test skips itself.
        mounted = ::geteuid() == 0 && std::system(cmd.c_str()) == 0;
    }
    // Runs after a failed or skipped test too, and before the fixture's members are destroyed, so
    // the file system is gone by the time `dir` is.
    void TearDown() override {
        if (mounted) (void)!std::system(("umount '" + disk.string() + "'").c_str());
    }
    fs::path disk;
    bool mounted = false;
};

TEST_F(FullDiskCliTest, AFullDiskKeepsTheSourceAndTheOldOutputs) {
    if (!mounted)
        GTEST_SKIP() << "no tmpfs mount here; the engine and window tests inject ENOSPC instead";
    std::string source = "<body>";
    // Leaves too little room for a second file of similar size. With pages of 4096 bytes the
    // source takes 10 of the 16 pages and the four old outputs one each, so 2 pages, or 8192
    // bytes, remain.
    for (int i = 0; source.size() < 40000; ++i)
        source += W("<p><b>Слово") + std::to_string(i) + W("</b> значение слова\r\n");
    Spit(disk / "s.htm", source);
    // An old output stands under every name the four builds write, so a road that emptied its
    // target before it knew the new bytes would fit shows up in the comparison.
    for (const char* old : {"s.txt", "s.csv", "s.dsl", "s.idx"}) Spit(disk / old, "old output");
    const auto before = Files(disk);
    for (const char* type : {"bible", "table", "csv", "dsl"}) {
        CliRun r = Cli(Build(disk / "s.htm", type));
        EXPECT_EQ(r.rc, 2) << type;
        // Only the beginning and the end of the message are fixed; which file below the folder it
        // names is left open.
        EXPECT_TRUE(r.err.starts_with("dravik-cli: Не удалось записать файл " + disk.string()))
            << r.err;
        EXPECT_TRUE(r.err.ends_with(": на диске нет места\n")) << r.err;
        EXPECT_EQ(Files(disk), before) << type;  // no temporary file left either
    }
}

// The folder's name gives both the title and the name of the merged file. The .doc is neither
// merged nor touched, and the frame holds an empty line where the documents would stand.
TEST_F(RobustCliTest, MergeFolderWithoutMatchingFilesWritesTheFrameAlone) {
    const fs::path folder = dir / "Пусто";
    fs::create_directory(folder);
    Spit(folder / "notes.doc", "x");
    CliRun r = Cli({"merge", folder.string()});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, (folder / "Пусто.htm").string() + "\n");
    EXPECT_EQ(Files(folder),
              (std::map<std::string, std::string>{
                  {"notes.doc", "x"},
                  {"Пусто.htm", W("<html><title>Пусто</title><body>\r\n\r\n</body></html>\r\n")},
              }));
}

TEST_F(RobustCliTest, TruncatedAndDeeplyNestedRtfMergeWhatCouldBeRead) {
    const fs::path folder = dir / "R";
    fs::create_directory(folder);
    // Both the bold group and the outer one are still open when the file ends. The bytes E0, E1
    // and E2 are а, б and в in code page 1251, and the merge has to close the <b> by itself.
    Spit(folder / "a.rtf", "{\\rtf1\\ansi\\ansicpg1251 \\'e0\\'e1{\\b \\'e2");  // cut short
    std::string deep = "{\\rtf1\\ansicpg1251 top ";
    // Every level holds one x, so the merged text shows how far the reader went down. "after" is
    // back at the outer level, but comes behind the deep groups.
    for (int i = 0; i < 5000; ++i) deep += "{x";
    deep += "deep";
    for (int i = 0; i < 5000; ++i) deep += "}";
    Spit(folder / "b.rtf", deep + " after}");
    CliRun r = Cli({"merge", folder.string()});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string merged = Slurp(folder / "R.htm");
    EXPECT_TRUE(
        merged.starts_with("<html><title>R</title><body>\r\n" + W("аб<b>в</b>") + "\r\ntop xxx"))
        << merged.substr(0, 80);
    // Reading stops at the depth limit: what lies deeper, and behind it, is not taken.
    EXPECT_EQ(merged.find("deep"), std::string::npos);
    EXPECT_EQ(merged.find("after"), std::string::npos);
    // The frame is closed even though the last document was abandoned halfway.
    EXPECT_TRUE(merged.ends_with("\r\n\r\n</body></html>\r\n"));
}

TEST_F(RobustCliTest, ArgumentsTheCodePageCannotHoldAreRefused) {
    Spit(dir / "s.htm", kSource);
    // The folder's own name is outside the code page as well; the refused merges below must
    // complain of the option, not of this name.
    const fs::path folder = dir / "ω";
    fs::create_directory(folder);
    Spit(folder / "a.htm", "<body>a</body>");
    const std::string s = (dir / "s.htm").string();
    const std::string omega = "символ U+03C9 не входит в кодировку Windows-1251";
    // Each row has one bad argument, and the message must name that option. The emoji checks that
    // a character beyond U+FFFF is reported as one code point, and the byte FF, which cannot occur
    // in UTF-8, that broken input gets a message of its own.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"build", s, "--name", "ω", "--start", "a", "--end", "b"}, "--name: " + omega},
        {{"build", s, "--name", "a", "--start", "😀", "--end", "b"},
         "--start: символ U+1F600 не входит в кодировку Windows-1251"},
        {{"build", s, "--name", "a", "--start", "a", "--end", "ω"}, "--end: " + omega},
        {{"build", s, "--name", "\xFF", "--start", "a", "--end", "b"},
         "--name: неверная последовательность UTF-8"},
        {{"build", s, "--name", "a", "--start", "a", "--end", "b", "--type", "dsl",
          "--index-language", "ω"},
         "--index-language: " + omega},
        {{"replace", s, "--find", "ω", "--with", "x"}, "--find: " + omega},
        {{"replace", s, "--find", "a", "--with", "ω"}, "--with: " + omega},
        {{"replace", s, "--find", "a", "--with", "^c", "--clipboard", "ω"},
         "--clipboard: " + omega},
        {{"merge", folder.string(), "--title", "ω"}, "--title: " + omega},
        {{"merge", folder.string(), "--title", "T", "--from", "ω"}, "--from: " + omega},
    };
    const auto before = Files(dir.Path());
    const auto beforeFolder = Files(folder);
    for (const Case& c : cases) {
        CliRun r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.message;
        EXPECT_EQ(r.err, "dravik-cli: " + c.message + "\n");
        EXPECT_EQ(Files(dir.Path()), before) << c.message;
        EXPECT_EQ(Files(folder), beforeFolder) << c.message;
    }
    // A file or folder name is no document text: any name the system allows will do. As the
    // title it stands as the merge window shows it.
    CliRun merged = Cli({"merge", folder.string()});
    ASSERT_EQ(merged.rc, 0) << merged.err;
    // The title taken from the folder's name becomes a character reference, 0x3C9 being 969, while
    // the same letter given with --title is refused above.
    EXPECT_TRUE(Slurp(folder / "ω.htm").starts_with("<html><title>&#969;</title><body>\r\na\r\n"));
    Spit(dir / "ω.htm", kSource);
    CliRun r = Cli(Build(dir / "ω.htm", "table"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "ω.txt"));
}

// The output is the source itself: the source is kept under the first free backup name and the
// user told on stderr.
TEST_F(RobustCliTest, AnOutputThatIsTheSourceKeepsTheSourceAsBak) {
    // Each source already has the extension its type writes, so the output path and the source
    // path are the same.
    struct Case {
        std::string source, type;
    } cases[] = {{"g.txt", "table"}, {"g.csv", "csv"}, {"g.dsl", "dsl"}};
    for (const Case& c : cases) {
        Spit(dir / "plain.htm", kSource);
        ASSERT_EQ(Cli(Build(dir / "plain.htm", c.type)).rc, 0);
        // The expected bytes come from the same text built under another name, where nothing
        // collides. substr(1) drops the one-letter stem: "g.txt" leads to "plain.txt".
        const std::string want = Slurp(dir / ("plain" + c.source.substr(1)));
        Spit(dir / c.source, kSource);
        // The plain backup name is taken, so the source must go to g.txt.1.bak and the older
        // backup must survive.
        Spit(dir / (c.source + ".bak"), "an older backup");
        CliRun r = Cli(Build(dir / c.source, c.type));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err,
                  "dravik-cli: Конечный файл совпадает с исходным, поэтому исходный файл "
                  "сохранён как " +
                      (dir / (c.source + ".1.bak")).string() + ".\n");
        EXPECT_NE(r.out.find("Конечный файл " + c.source + "\n"), std::string::npos);
        EXPECT_EQ(Slurp(dir / (c.source + ".1.bak")), kSource);
        EXPECT_EQ(Slurp(dir / (c.source + ".bak")), "an older backup");
        EXPECT_EQ(Slurp(dir / c.source), want) << c.type;
    }
}

TEST_F(RobustCliTest, ASourceOfSeveralPiecesIsKeptWhenTheSaveWritesOverIt) {
    std::string source = "<body>";
    // Goes on until the source is more than 1000 bytes longer than 524288, so that it is handled
    // in more than one piece.
    for (int i = 0; source.size() <= 524288 + 1000; ++i)
        source += W("<p><b>Слово") + std::to_string(i) + W("</b> значение\r\n");
    Spit(dir / "plain.htm", source);
    ASSERT_EQ(Cli(Build(dir / "plain.htm", "table")).rc, 0);
    Spit(dir / "big.txt", source);

    CliRun r = Cli(Build(dir / "big.txt", "table", {"--no-save"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "big.txt"), source);  // the output waits in the pieces
    // The first line on stderr is the path of a piece in a folder that the unsaved run leaves
    // behind. That whole folder is removed here, as nothing later in the test uses it.
    fs::remove_all(fs::path(r.err.substr(0, r.err.find('\n'))).parent_path());
    // Without a save the source was not written over, so there was no reason for a backup.
    EXPECT_FALSE(fs::exists(dir / "big.txt.bak"));

    r = Cli(Build(dir / "big.txt", "table"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err,
              "dravik-cli: Конечный файл совпадает с исходным, поэтому исходный файл "
              "сохранён как " +
                  (dir / "big.txt.bak").string() + ".\n");
    EXPECT_TRUE(test::SameBytes(Slurp(dir / "big.txt.bak"), source));
    // plain.txt, built above from the same bytes without a collision, is the reference: writing
    // over the source must not change the result.
    EXPECT_TRUE(test::SameBytes(Slurp(dir / "big.txt"), Slurp(dir / "plain.txt")));
}

}  // namespace
}  // namespace dravik
