// dravik-cli build --type stardict and --dictzip end to end: the files, the .ifo, the report,
// builds that can be compared byte for byte, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "convert/dictzip.h"
#include "scoped_env.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

// Five articles open with <p><b>. One has a blank heading and is counted apart, which leaves four;
// two of those share the heading Ёж, so merging leaves three. Two headings hold a variant after a
// comma, which gives the synonyms color and Ель. The <b> before the last ель opens no article, as
// the start marker is the whole <p><b>.
const std::string kSource =
    W("<html><body>\r\n<p><b>colour, color</b> цвет\r\n<p><b>Ёж</b> зверёк<br>с <i>иглами</i>\r\n"
      "<p><b>Ёж</b> второй\r\n<p><b> </b> пусто\r\n<p><b>Ёлка, или Ель</b> дерево &amp; "
      "<b>ель</b>\r\n</body></html>\r\n");

// Build makes an argument list and Cli runs one, so a test can keep lists in a table of cases and
// run them in a loop.
class StarDictCli : public ::testing::Test {
  protected:
    // The tool's output is captured in files inside `dir`, which is why listings of that folder
    // hold stderr and stdout beside the source.
    test::CliRun Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, dir.Path());
    }
    std::vector<std::string> Build(const fs::path& source, const std::string& type,
                                   std::vector<std::string> more = {}) {
        // Nothing runs here. `more` goes after the fixed name, markers and type, so a case adds
        // its own options without repeating these.
        std::vector<std::string> a{"build",  source.string(), "--name", "Проба",  "--start",
                                   "<p><b>", "--end",         "</b>",   "--type", type};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    test::TempDir dir;
};

TEST_F(StarDictCli, BuildsTheDictionaryFolderBesideTheSource) {
    // Pins the date in the .ifo: 1700000000 seconds after the epoch fall on 14 November 2023 in
    // UTC.
    const test::ScopedEnv epoch({{"SOURCE_DATE_EPOCH", std::string("1700000000")}});
    Spit(dir / "s.htm", kSource);
    // The description is given with a backslash and an n, two characters rather than a line end. A
    // field of the .ifo is one line, so the break is expected there as <br>.
    test::CliRun r = Cli(Build(
        dir / "s.htm", "stardict",
        {"--alternates", "--merge-duplicates", "--no-dictzip", "--description", "Первая\\nвторая",
         "--author", "Автор", "--email", "a@example.org", "--website", "https://example.org"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The report holds the time of the run, so its beginning and its end are compared and what
    // lies between is left out.
    EXPECT_TRUE(r.out.starts_with("Объём исходного файла: 0Кб.\nСтатей: 4\nОбработка начата в "))
        << r.out;
    // Four articles with a heading, less the one joined to its duplicate, make the three entries;
    // the blank heading is reported on its own line and is not among the four.
    EXPECT_TRUE(
        r.out.ends_with("\nКонечный файл s.stardict/s.ifo\n"
                        "Записей в словаре StarDict: 3\nСинонимов (файл .syn): 2\n"
                        "Повторов заголовков объединено: 1\n"
                        "Статей с пустым заголовком (не записаны): 1\n"))
        << r.out;
    // The size of the index is read from the .idx on disk, so this checks that the two files
    // agree, not one fixed number.
    EXPECT_EQ(Slurp(dir / "s.stardict/s.ifo"),
              "StarDict's dict ifo file\nversion=2.4.2\nbookname=Проба\nwordcount=3\n"
              "synwordcount=2\nidxfilesize=" +
                  std::to_string(fs::file_size(dir / "s.stardict/s.idx")) +
                  "\nsametypesequence=h\nauthor=Автор\nemail=a@example.org\n"
                  "website=https://example.org\ndescription=Первая<br>вторая\ndate=2023.11.14\n");
    // In the readers' order, the duplicates joined.
    EXPECT_EQ(Slurp(dir / "s.stardict/s.dict"),
              "цветзверёк<br>с <i>иглами</i><hr>второйдерево &amp; <b>ель</b>");
    // A .syn record is the word, a NUL and the number of its entry in four bytes, high byte first:
    // color points to entry 0 (colour), Ель to entry 2 (Ёлка). That is 10 + 11 = 21 bytes; the
    // length is passed because a string made from the bare literal would stop at the first NUL.
    EXPECT_EQ(Slurp(dir / "s.stardict/s.syn"), std::string("color\0\0\0\0\0Ель\0\0\0\0\2", 21));
    EXPECT_EQ(test::Names(dir / "s.stardict"),
              (std::vector<std::string>{"s.dict", "s.idx", "s.ifo", "s.syn"}));
    EXPECT_EQ(Slurp(dir / "s.htm"), kSource);
    EXPECT_EQ(test::Names(dir.Path()),
              (std::vector<std::string>{"s.htm", "s.stardict", "stderr", "stdout"}));
}

// Builds one after another into the same folder: each leaves only its own files, and the
// description says where the dictionary came from unless it is given.
TEST_F(StarDictCli, EachBuildLeavesItsOwnFilesOnly) {
    const test::ScopedEnv epoch({{"SOURCE_DATE_EPOCH", std::string("86400")}});
    Spit(dir / "s.htm", kSource);
    // The order of the cases matters. The first leaves a plain s.dict and an s.syn, and the second
    // writes neither, so its list of files holds only if the build removes what the one before it
    // left. Only the third merges the two Ёж articles, hence three entries against four.
    struct Case {
        std::vector<std::string> more;
        std::vector<std::string> files;
        std::string entries;
    } cases[] = {
        {{"--alternates", "--no-dictzip"}, {"s.dict", "s.idx", "s.ifo", "s.syn"}, "wordcount=4\n"},
        {{}, {"s.dict.dz", "s.idx", "s.ifo"}, "wordcount=4\n"},
        {{"--merge-duplicates", "--unicode"}, {"s.dict.dz", "s.idx", "s.ifo"}, "wordcount=3\n"},
        {{"--alternates", "--alternates-separator", " или ", "--alternates-separator", ", "},
         {"s.dict.dz", "s.idx", "s.ifo", "s.syn"},
         "wordcount=4\nsynwordcount=2\n"},
    };
    for (const Case& c : cases) {
        test::CliRun r = Cli(Build(dir / "s.htm", "stardict", c.more));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(test::Names(dir / "s.stardict"), c.files) << c.more.size();
        const std::string ifo = Slurp(dir / "s.stardict/s.ifo");
        EXPECT_NE(ifo.find(c.entries), std::string::npos) << ifo;
        EXPECT_NE(ifo.find("\ndescription=Создан из файла «s.htm» 02.01.1970.\ndate=1970.01.02\n"),
                  std::string::npos)
            << ifo;
    }
    // The .dict.dz holds the articles as the plain .dict does.
    const std::string packed = Slurp(dir / "s.stardict/s.dict.dz");
    // Relies on the last case having been built without --no-dictzip, so that s.dict.dz is the
    // file left in the folder.
    const DictzipReader reader(packed);
    // The first article is four Cyrillic letters of two bytes each in UTF-8, so 8 bytes from
    // offset 0 are exactly its text.
    EXPECT_EQ(reader.Read(0, 8), "цвет");
}

// Nine copies of one document joined into one source, each with its head and its
// "</body></html>", over more than one piece: every copy's articles are written, as a browser
// shows them all, and the report counts the titles and styles of the heads in the middle.
TEST_F(StarDictCli, JoinedCopiesOfADocumentAreAllWritten) {
    std::string copy = W("<html><head><title>Словарь</title><style>p { }</style></head><body>\r\n");
    for (int i = 0; i < 1000; ++i)
        copy += W("<p><b>слово ") + std::to_string(i) +
                W("</b> толкование слова, пример и ещё пример\r\n");
    copy += "</body></html>\r\n";
    std::string source;
    for (int k = 0; k < 9; ++k) source += copy;
    // Guards the premise of the test: 9000 articles of about 59 bytes come to some 530,000, not
    // far above the limit, so a shorter article text would leave the source too small.
    ASSERT_GT(source.size(), size_t{524288});
    Spit(dir / "s.htm", source);
    // The first head stands before any <body>, so eight of the nine count as inside it. Each adds
    // the 7 letters of the title and 3 characters of the style: "p { }" is counted without its
    // spaces. That makes 8 * 10 = 80.
    const std::string hidden =
        "Знаков в комментариях, скриптах, стилях и заголовках <title> внутри <body> (браузер их "
        "не показывает; не записаны): " +
        std::to_string(8 * (7 + 3)) + "\n";
    for (const char* type : {"stardict", "table"}) {
        test::CliRun r = Cli(Build(dir / "s.htm", type, {"--unicode"}));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(r.out.find("\nСтатей: 9000\n"), std::string::npos) << type << r.out;
        EXPECT_NE(r.out.find(hidden), std::string::npos) << type << r.out;
    }
    // The headings repeat in all nine copies, yet 9000 entries are expected because
    // --merge-duplicates is not given.
    EXPECT_NE(Slurp(dir / "s.stardict/s.ifo").find("\nwordcount=9000\n"), std::string::npos);
    const std::string table = Slurp(dir / "s.txt");
    // The table has one line for an article, so line ends count articles. The last line also shows
    // that the closing </body></html> is kept out of the final article.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 9000);
    EXPECT_TRUE(table.ends_with("слово 999\tтолкование слова, пример и ещё пример\n"));
}

TEST_F(StarDictCli, SourceDateEpochGivesTheSameBytesTwice) {
    Spit(dir / "s.htm", kSource);
    auto files = [&] {
        std::vector<std::string> bytes;
        // The order of the names is used below: index 0 is the .ifo and index 1 the .idx.
        for (const char* name : {"s.ifo", "s.idx", "s.dict.dz", "s.syn"})
            bytes.push_back(Slurp(dir / "s.stardict" / name));
        return bytes;
    };
    // Without variants no s.syn would be written, and the comparison would not cover that file.
    const std::vector<std::string> more{"--alternates"};
    std::vector<std::string> first, second;
    {
        const test::ScopedEnv epoch({{"SOURCE_DATE_EPOCH", std::string("1700000000")}});
        ASSERT_EQ(Cli(Build(dir / "s.htm", "stardict", more)).rc, 0);
        first = files();
        // Clears the first result, so that the second reading cannot find files left from the
        // first build.
        fs::remove_all(dir / "s.stardict");
        ASSERT_EQ(Cli(Build(dir / "s.htm", "stardict", more)).rc, 0);
        second = files();
    }
    EXPECT_EQ(first, second);
    {
        // Another date has to change the .ifo, which records it, and leave the .idx as it was.
        // This shows that the equality above comes from the fixed time and not from a date that is
        // ignored.
        const test::ScopedEnv epoch({{"SOURCE_DATE_EPOCH", std::string("1800000000")}});
        ASSERT_EQ(Cli(Build(dir / "s.htm", "stardict", more)).rc, 0);
        EXPECT_NE(Slurp(dir / "s.stardict/s.ifo"), first[0]);
        EXPECT_EQ(Slurp(dir / "s.stardict/s.idx"), first[1]);
    }
    // A value that is not a number is refused, with the value quoted, rather than replaced by the
    // current time.
    const test::ScopedEnv bad({{"SOURCE_DATE_EPOCH", std::string("вчера")}});
    test::CliRun r = Cli(Build(dir / "s.htm", "stardict"));
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH не число секунд: вчера"), std::string::npos) << r.err;
}

TEST_F(StarDictCli, OptionsThatDoNotApplyAreRefused) {
    Spit(dir / "s.htm", kSource);
    const fs::path s = dir / "s.htm";
    // The message is compared whole, so each case must run into the rule it names and no other.
    // The two cases on the last rule show that --dictzip needs both conditions: dsl without
    // --unicode is refused, and so is table with it.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {Build(s, "table", {"--unicode", "--alternates"}),
         "--alternates применим только к --type stardict или mdict"},
        {Build(s, "dsl", {"--merge-duplicates"}),
         "--merge-duplicates применим только к --type stardict или mdict"},
        {Build(s, "bible", {"--author", "Я"}), "--author применим только к --type stardict"},
        {Build(s, "csv", {"--unicode", "--no-dictzip"}),
         "--no-dictzip применим только к --type stardict"},
        {Build(s, "stardict", {"--encoding", "utf-8"}), "--encoding применим только к --type dsl"},
        {Build(s, "stardict", {"--index-language", "German"}),
         "--index-language не применим к --type stardict"},
        {Build(s, "stardict", {"--dictzip"}),
         "--dictzip не применим к --type stardict: его .dict.dz сжат и так (--no-dictzip пишет "
         "несжатый .dict)"},
        {Build(s, "stardict", {"--case", "upper"}),
         "--case применим только к словарю для \"Версалия\" (--type bible)"},
        {Build(s, "stardict", {"--alternates-separator", ";"}),
         "--alternates-separator применим только с --alternates"},
        {Build(s, "stardict", {"--alternates", "--alternates-separator="}),
         "разделитель вариантов (--alternates-separator) пуст"},
        {Build(s, "dsl", {"--dictzip"}), "--dictzip применим только к --type dsl с --unicode"},
        {Build(s, "table", {"--unicode", "--dictzip"}),
         "--dictzip применим только к --type dsl с --unicode"},
    };
    for (const Case& c : cases) {
        test::CliRun r = Cli(c.args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "dravik-cli: " + c.message + "\n");
    }
    // A refused option leaves no output at all: beside the source stand just the captured streams.
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.htm", "stderr", "stdout"}));
}

// Where the folder's name or a file in it is the source, nothing of the source is written over.
TEST_F(StarDictCli, TheSourceIsNeverWrittenOver) {
    // A source named s.stardict occupies the name of the output folder. With the link,
    // s.stardict/s.ifo and s.stardict/s.idx are the source itself under another path, which
    // comparing path text would not reveal. The last two names leave nothing to call the
    // dictionary's files by.
    struct Case {
        std::string source;
        bool linkFolder;  // s.stardict leads back to the source's folder
        std::string message;
    } cases[] = {
        {"s.stardict", false, "создать папку"},
        {"s.ifo", true, "это исходный файл"},
        {"s.idx", true, "это исходный файл"},
        {".htm", false,
         "Словарь StarDict не создан: из имени исходного файла «.htm» не выходит имя файлов "
         "словаря; переименуйте исходный файл"},
        {"..htm", false, "из имени исходного файла «..htm» не выходит имя файлов словаря"},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps its source apart from the others and from the captured
        // streams, so the names in it can be counted below.
        fs::create_directory(dir / ("in-" + c.source));
        const fs::path src = dir / ("in-" + c.source) / c.source;
        Spit(src, kSource);
        // A relative link is resolved from the folder it stands in, so "." leads back to the
        // source's own folder.
        if (c.linkFolder) fs::create_directory_symlink(".", src.parent_path() / "s.stardict");
        test::CliRun r = Cli(Build(src, "stardict"));
        EXPECT_EQ(r.rc, 2) << c.source;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(src), kSource) << c.source;
        // The source, and the link where the case made one: nothing else may appear, not even an
        // empty output folder.
        EXPECT_EQ(test::Names(src.parent_path()).size(), c.linkFolder ? 2u : 1u) << c.source;
    }
}

// A folder s.stardict that is a link is written where it points only when a dictionary of the
// same name stands there (s.ifo): the dictionary moved elsewhere and linked back. A link to a
// folder of other files, to a file, or to nothing is refused in Russian and nothing is written.
TEST_F(StarDictCli, AFolderLinkIsFollowedOnlyToADictionaryOfItsName) {
    enum Target { Folder, File, Nothing };
    struct Case {
        const char* what;
        Target target;
        // Of these names s.ifo decides. The folder with other.ifo and s.idx is refused although
        // one of its files has a name the build would write.
        std::vector<std::string> there;  // the files of the folder linked to
        std::string message;             // empty: built there
    } cases[] = {
        {"a dictionary of the name", Folder, {"s.ifo", "s.idx", "s.dict.dz"}, ""},
        {"an empty folder",
         Folder,
         {},
         ", в которой нет словаря s (s.ifo); словарь не записывается в чужую папку"},
        {"another dictionary",
         Folder,
         {"other.ifo", "s.idx"},
         ", в которой нет словаря s (s.ifo); словарь не записывается в чужую папку"},
        {"a file", File, {}, ", а это не папка"},
        {"nothing", Nothing, {}, ", которой нет; удалите ссылку или создайте папку"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir src, elsewhere;
        Spit(src / "s.htm", kSource);
        const fs::path target = elsewhere / "dictionary";
        if (c.target == File) Spit(target, "a file");
        if (c.target == Folder) fs::create_directory(target);
        // The old text differs from anything a build writes, so the check of the first line of
        // s.ifo shows that the file was really replaced.
        for (const std::string& name : c.there) Spit(target / name, "old " + name);
        // The link is made even where the target is a file or does not exist, since a symbolic
        // link just stores the path.
        fs::create_directory_symlink(target, src / "s.stardict");
        // What the link leads to: the folder's files, or the file, or nothing.
        const fs::path looked = c.target == Folder ? target : elsewhere.Path();
        // Taken after the link and the old files are in place and before the run, so a refused
        // build can be compared with exactly what it found.
        const auto before = test::FolderBytes(looked);
        test::CliRun r = Cli(Build(src / "s.htm", "stardict"));
        if (c.message.empty()) {
            ASSERT_EQ(r.rc, 0) << r.err;
            // Listed through the real path, not through the link: the files went to the linked
            // folder, under the names that stood there before.
            EXPECT_EQ(test::Names(target),
                      (std::vector<std::string>{"s.dict.dz", "s.idx", "s.ifo"}));
            EXPECT_TRUE(Slurp(target / "s.ifo").starts_with("StarDict's dict ifo file\n"));
        } else {
            EXPECT_EQ(r.rc, 2);
            EXPECT_EQ(r.err, "dravik-cli: Словарь StarDict не создан: папка " +
                                 (src / "s.stardict").string() + " — ссылка на " + target.string() +
                                 c.message + "\n");
            EXPECT_EQ(test::FolderBytes(looked), before);
        }
        // Holds for built and refused cases alike: the link is neither removed nor replaced by a
        // folder. The streams are captured in the fixture's `dir`, so they do not show up here.
        EXPECT_EQ(test::Names(src.Path()), (std::vector<std::string>{"s.htm", "s.stardict"}));
    }
}

// The same source is built twice under the same name, in two folders so that the outputs stay
// apart. The plain .dsl then serves as the expected content of the packed one.
TEST_F(StarDictCli, DictzipWritesTheUnicodeDslPacked) {
    fs::create_directory(dir / "plain");
    fs::create_directory(dir / "packed");
    Spit(dir / "plain/s.htm", kSource);
    Spit(dir / "packed/s.htm", kSource);
    test::CliRun r = Cli(Build(dir / "plain/s.htm", "dsl", {"--unicode"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    r = Cli(Build(dir / "packed/s.htm", "dsl", {"--unicode", "--dictzip"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("\nКонечный файл s.dsl.dz\n"), std::string::npos) << r.out;
    // The packed file takes the place of the plain one: no s.dsl is left beside it.
    EXPECT_EQ(test::Names(dir / "packed"), (std::vector<std::string>{"s.dsl.dz", "s.htm"}));
    const std::string dsl = Slurp(dir / "plain/s.dsl");
    const std::string packed = Slurp(dir / "packed/s.dsl.dz");
    const DictzipReader reader(packed);
    // Offsets and lengths given to the reader are those of the unpacked text, so the size of the
    // plain file asks for all of it.
    EXPECT_EQ(reader.Read(0, dsl.size()), dsl);
}

}  // namespace
}  // namespace dravik
