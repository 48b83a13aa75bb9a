// dravik-cli build --unicode end to end: the files it writes and what it says.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "text/encoding.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

// Encodes a UTF-8 literal as the bytes a file in the named encoding would hold, going through
// Unicode. The two names are matched exactly as spelled; anything else, lower-case "utf-8"
// included, takes the code page branch. The literal must be valid UTF-8, because the decoded
// result is dereferenced unchecked.
std::string In(const std::string& encoding, const std::string& utf8, bool bom = false) {
    EncodingKind kind = encoding == "UTF-16LE" ? EncodingKind::Utf16LE
                        : encoding == "UTF-8"  ? EncodingKind::Utf8
                                               : EncodingKind::CodePage;
    return EncodeText(*Utf8ToUnicode(utf8), Encoding{kind, encoding, bom});
}

// GoogleTest builds a new fixture for each test, so tests do not see each other's files. Runs
// inside one test do share the directory, and what one case wrote is still there for the next.
class UnicodeCli : public ::testing::Test {
  protected:
    // The captured "stdout" and "stderr" files land in this same directory, which is why the
    // listings checked below include them.
    test::CliRun Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, dir.Path());
    }
    std::vector<std::string> Build(const fs::path& source, const std::string& type,
                                   std::vector<std::string> more = {}) {
        // A heading is what stands between the start and end markers; the article's text runs on
        // to the next start marker.
        std::vector<std::string> a{"build",    source.string(), "--name", "Словарь", "--start",
                                   "<p><b>",   "--end",         "</b>",   "--type",  type,
                                   "--unicode"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    test::TempDir dir;
};

// The first article has characters that DSL must escape, an entity and an italic run; the second
// has a blank before its heading, which the outputs drop, and a line break tag.
const std::string kSource =
    W("<html><body>\r\n<h1>Вступление</h1>\r\n<p><b>colo(u)r</b> цвет; a > b &amp; [koz] ~ "
      "<i>курсив</i>\r\n<p><b> Ёж</b> зверёк<br>с иглами\r\n</body></html>\r\n");

// The line break in the second article shows how the formats differ: a backslash and the letter n
// in the table, a bare LF inside the quotes in CSV, a second [m1] line in DSL. Both DSL cases
// begin with a byte order mark; without --encoding the file is UTF-16LE.
TEST_F(UnicodeCli, EveryTypeWritesItsFileNamedAsTheExactRoadNamesIt) {
    Spit(dir / "s.htm", kSource);
    struct Case {
        std::string type;
        std::vector<std::string> more;
        std::string file, bytes;
    } cases[] = {
        {"table", {}, "s.txt", "colo(u)r\tцвет; a > b & [koz] ~ курсив\nЁж\tзверёк\\nс иглами\n"},
        {"csv",
         {},
         "s.csv",
         "headword,definition\r\n\"colo(u)r\",\"цвет; a > b & [koz] ~ курсив\"\r\n"
         "\"Ёж\",\"зверёк\nс иглами\"\r\n"},
        {"dsl",
         {"--encoding", "UTF-8"},
         "s.dsl",
         "\xEF\xBB\xBF#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"English\"\r\n"
         "#CONTENTS_LANGUAGE \"Russian\"\r\n\r\ncolo\\(u\\)r\r\n"
         "\t[m1]цвет; a \\> b & \\[koz\\] \\~ [i]курсив[/i][/m]\r\nЁж\r\n\t[m1]зверёк[/m]\r\n"
         "\t[m1]с иглами[/m]\r\n"},
        {"dsl",
         {"--index-language", "German", "--contents-language", "French"},
         "s.dsl",
         In("UTF-16LE",
            "#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"German\"\r\n#CONTENTS_LANGUAGE \"French\"\r\n"
            "\r\ncolo\\(u\\)r\r\n\t[m1]цвет; a \\> b & \\[koz\\] \\~ [i]курсив[/i][/m]\r\n"
            "Ёж\r\n\t[m1]зверёк[/m]\r\n\t[m1]с иглами[/m]\r\n",
            true)},
    };
    // Both DSL cases write s.dsl, the second over the first, so each file is compared right after
    // its own run and the final listing has a single s.dsl.
    for (const Case& c : cases) {
        test::CliRun r = Cli(Build(dir / "s.htm", c.type, c.more));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(Slurp(dir / c.file), c.bytes) << c.type;
        // The source is far below a kilobyte, so its size is reported as 0.
        EXPECT_TRUE(r.out.starts_with("Объём исходного файла: 0Кб.\nСтатей: 2\n")) << r.out;
        // "Вступление" is before the first article.
        EXPECT_TRUE(r.out.ends_with("\nКонечный файл " + c.file +
                                    "\nЗнаков текста перед первой статьёй (не записаны): 10\n"))
            << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(Slurp(dir / "s.htm"), kSource);
    EXPECT_EQ(test::Names(dir.Path()),
              (std::vector<std::string>{"s.csv", "s.dsl", "s.htm", "s.txt", "stderr", "stdout"}));
}

TEST_F(UnicodeCli, CharactersOfEverySourceEncodingArriveInTheOutputs) {
    // α, ɑ, ≈, √ and the box lines have no place in windows-1251, so its twin below spells them as
    // numeric references. The UTF-16 twin keeps the meta tag that declares utf-8, so its byte
    // order mark has to outweigh the tag for the table to come out the same.
    const std::string utf8 =
        "<html><head><meta charset=\"utf-8\"></head><body>\r\n"
        "<p><b>Альфа α</b> греческая; звучит [ɑː] &amp; знак ≈\r\n"
        "<p><b>Корень √</b> таблица ┌─┐\r\n</body></html>\r\n";
    const std::string table = "Альфа α\tгреческая; звучит [ɑː] & знак ≈\nКорень √\tтаблица ┌─┐\n";
    // Enough Russian text for the detector to name the code page.
    const std::string russian =
        "таблица ┌─┐ и ещё текст статьи, всё по-русски. Это русский текст о словаре.";
    struct Case {
        // The label also names the case's folder, so it must be a valid file name and differ from
        // the others.
        std::string label, bytes, table;
    } cases[] = {
        {"utf-8", utf8, table},
        {"utf-16le with BOM", In("UTF-16LE", utf8, true), table},
        {"windows-1251 twin",
         W("<body>\r\n<p><b>Альфа &#945;</b> греческая; звучит [&#593;&#720;] &amp; знак ") +
             "&#8776;\r\n" + W("<p><b>Корень &#8730;</b> таблица &#9484;&#9472;&#9488;\r\n"),
         table},
        {"koi8-r", In("KOI8-R", "<body><p><b>Корень √</b> " + russian + "</body>"),
         "Корень √\t" + russian + "\n"},
        {"cp866", In("CP866", "<body><p><b>Корень √</b> " + russian + "</body>"),
         "Корень √\t" + russian + "\n"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / c.label;
        fs::create_directory(folder);
        Spit(folder / "s.htm", c.bytes);
        test::CliRun r = Cli(Build(folder / "s.htm", "table"));
        ASSERT_EQ(r.rc, 0) << c.label << ": " << r.err;
        EXPECT_EQ(Slurp(folder / "s.txt"), c.table) << c.label;
        r = Cli(Build(folder / "s.htm", "dsl"));
        ASSERT_EQ(r.rc, 0) << c.label << ": " << r.err;
        // Decoding the file back to Unicode lets the search ignore the byte order mark and the
        // header. The text looked for begins the second article of the long sources and the only
        // article of the short ones, so one check serves all the cases.
        const std::u32string dsl = *DecodeText(Slurp(folder / "s.dsl"), *EncodingNamed("utf-16"));
        EXPECT_NE(UnicodeToUtf8(dsl).find("Корень √\r\n\t[m1]таблица ┌─┐"), std::string::npos)
            << c.label;
    }
}

// A refused option ends with code 2 and one exact line on stderr, before any output is written.
// The CSV case passes a valid encoding, so it is the type that gets it refused.
TEST_F(UnicodeCli, OptionsThatDoNotApplyAreRefused) {
    Spit(dir / "s.htm", kSource);
    struct Case {
        // Whole argument lists rather than extras for Build, since the last case has to leave
        // --unicode out.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {Build(dir / "s.htm", "bible"),
         "dravik-cli: --unicode применим к --type table, csv, dsl, stardict, mdict и dictd\n"},
        {Build(dir / "s.htm", "csv", {"--encoding", "utf-8"}),
         "dravik-cli: --encoding применим только к --type dsl\n"},
        {Build(dir / "s.htm", "dsl", {"--encoding", "koi8-r"}),
         "dravik-cli: --encoding: utf-16 (по умолчанию) или utf-8, а не koi8-r\n"},
        {Build(dir / "s.htm", "table", {"--case", "upper"}),
         "dravik-cli: --case применим только к словарю для \"Версалия\" (--type bible)\n"},
        {{"build", (dir / "s.htm").string(), "--name", "x", "--start", "<p>", "--end", "</b>",
          "--type", "dsl", "--encoding", "utf-8"},
         "dravik-cli: --encoding применим только с --unicode\n"},
    };
    for (const Case& c : cases) {
        test::CliRun r = Cli(c.args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.htm", "stderr", "stdout"}));
}

// The DSL header names both languages, on the Unicode road as on the exact one: an empty name
// would make a file its readers refuse.
TEST_F(UnicodeCli, AnEmptyDslLanguageIsRefusedAndNothingWritten) {
    Spit(dir / "s.htm", kSource);
    // The "=" form puts the flag and its empty value into one argument.
    const std::pair<const char*, const char*> cases[] = {
        {"--index-language=", "язык заголовков (--index-language) не может быть пустым"},
        {"--contents-language=", "язык статей (--contents-language) не может быть пустым"},
    };
    for (const auto& [flag, message] : cases) {
        test::CliRun r = Cli(Build(dir / "s.htm", "dsl", {flag}));
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "dravik-cli: " + std::string(message) + "\n");
    }
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.htm", "stderr", "stdout"}));
}

TEST_F(UnicodeCli, ArticlesAndHeadingEndsMissedAreCounted) {
    // Three start markers, one article written. The first heading meets the next start marker
    // before any end marker, so it counts as having no end; the second is only a blank; the third
    // is whole. Letting the first search run past the next marker would swallow the second article
    // into its heading.
    Spit(dir / "s.htm", W("<p><b>Один без конца<p><b> </b> пусто<p><b>Два</b> два"));
    test::CliRun r = Cli(Build(dir / "s.htm", "csv"));
    // Skipped articles are reported in the summary but do not fail the build.
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("\nСтатей: 1\n"), std::string::npos) << r.out;
    EXPECT_TRUE(
        r.out.ends_with("Конечный файл s.csv\nСтатей с пустым заголовком (не записаны): 1\n"
                        "Статей без признака конца заголовка (не записаны): 1\n"))
        << r.out;
    EXPECT_EQ(Slurp(dir / "s.csv"), "headword,definition\r\n\"Два\",\"два\"\r\n");
}

// A UTF-8 plain-text glossary built as a table named as itself: the source is kept first.
TEST_F(UnicodeCli, ATableOverItsConvertedSourceKeepsTheSource) {
    // The blank after each colon belongs to neither heading nor text in the table expected below.
    const std::string source = "*Альфа: α ≈ a\n*Бета: β\n";
    Spit(dir / "g.txt", source);
    test::CliRun r = Cli({"build", (dir / "g.txt").string(), "--name", "Греческий", "--start", "*",
                          "--end", ":", "--type", "table", "--unicode"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "g.txt.bak"), source);
    EXPECT_EQ(Slurp(dir / "g.txt"), "Альфа\tα ≈ a\nБета\tβ\n");
    // The notice goes to stderr although the build succeeds, so a non-empty stderr does not by
    // itself mean failure.
    EXPECT_EQ(
        r.err,
        "dravik-cli: Конечный файл совпадает с исходным, поэтому исходный файл сохранён как " +
            (dir / "g.txt.bak").string() + ".\n");
}

// A source longer than a piece, with an article and a start marker cut by the boundary.
// --jobs on the Unicode road and StarDict: the files are the same for one worker, eight and one
// per processor (no --jobs), on a source the load cuts into pieces.
TEST_F(UnicodeCli, EveryJobsCountWritesTheSameFiles) {
    // 1,200,000 bytes is more than two of the 524288-byte pieces used in the next test, so the
    // load has several pieces to share out.
    std::string source = W("<body>");
    // Numbers start again after 3000, so the roughly 18,000 articles give each heading about six
    // times, and the order of equal headings is compared too.
    for (int n = 0; source.size() < 1200000; ++n)
        source += W("<p><b>слово ") + std::to_string(n % 3000) +
                  W("</b> текст <i>статьи</i> &#945; [x] {y}<br>строка\r\n");
    Spit(dir / "s.htm", source);
    struct Case {
        std::string type;
        std::vector<std::string> more;
        fs::path out;
    } cases[] = {
        {"table", {}, "s.txt"},
        {"dsl", {"--dictzip"}, "s.dsl.dz"},
        {"stardict", {"--merge-duplicates"}, "s.stardict"},
        {"dictd", {}, "s.dictd"},
    };
    for (const Case& c : cases) {
        std::string want;
        // The empty string stands for a run without --jobs.
        for (const char* jobs : {"1", "8", ""}) {
            std::vector<std::string> args = Build(dir / "s.htm", c.type, c.more);
            // --unicode: StarDict and dictd have no other road.
            if (c.type == "stardict" || c.type == "dictd") args.pop_back();
            if (*jobs) args.insert(args.end(), {"--jobs", jobs});
            test::CliRun r = Cli(args);
            ASSERT_EQ(r.rc, 0) << r.err;
            std::string got;
            // A dictionary made of several files is joined into one string, each file under its
            // name, so a file missing or renamed shows up as well as changed bytes.
            if (fs::is_directory(dir / c.out)) {
                for (const std::string& name : test::Names(dir / c.out))
                    if (!name.ends_with(".ifo"))  // it holds the day of the build
                        got += name + ":" + Slurp(dir / c.out / name);
            } else {
                got = Slurp(dir / c.out);
            }
            // Without this, runs that all wrote next to nothing would agree with each other. It
            // also keeps the test for an empty `want` below true for the first run only.
            ASSERT_GT(got.size(), 1000u) << c.type;
            if (want.empty())
                want = got;
            else
                EXPECT_TRUE(test::SameBytes(got, want)) << c.type << ", --jobs " << jobs;
            // Removed so that the next run cannot be compared against files left by this one.
            fs::remove_all(dir / c.out);
        }
    }
}

TEST_F(UnicodeCli, ASourceOfSeveralPiecesLosesNoArticleAtACut) {
    const size_t piece = 524288;
    // The cut in a start marker, in a heading, in an article's text.
    for (size_t into : {size_t{3}, size_t{9}, size_t{40}}) {
        std::string source = W("<body>");
        std::string want;
        int n = 0;
        // Grows the source and the expected table together, so the two cannot drift apart. The
        // number in each heading makes a lost, doubled or misplaced article visible. The text
        // comes in the source's encoding and is turned into UTF-8 for the table; the comparison
        // yields 0 or 1, which drops one leading blank.
        auto add = [&](const std::string& text) {
            const std::string heading = "w" + std::to_string(n++);
            source += "<p><b>" + heading + "</b>" + text + "\r\n";
            want += heading + "\t" + test::U(text.substr(text[0] == ' ')) + "\n";
        };
        while (source.size() < piece - 200) add(W(" статья о слове, текст; и ещё"));
        // The next article's start marker begins `into` bytes before the boundary.
        const size_t overhead = std::string("<p><b>w</b>\r\n").size() + std::to_string(n).size();
        // The filler ends exactly `into` bytes before the boundary. With 3, the next start marker
        // is split in half; with 9, the cut falls three bytes into the heading after the six-byte
        // marker.
        add(std::string(piece - into - source.size() - overhead, 'x'));
        // Checks the arithmetic above; a byte off would move the cut and the test would quietly
        // stop covering its case.
        ASSERT_EQ(source.size(), piece - into);
        for (int i = 0; i < 50; ++i) add(W(" после разреза"));
        ASSERT_GT(source.size(), piece);
        Spit(dir / "s.htm", source);
        test::CliRun r = Cli(Build(dir / "s.htm", "table"));
        ASSERT_EQ(r.rc, 0) << r.err;
        // `add` raised n once per article, so it is now the expected count.
        EXPECT_NE(r.out.find("\nСтатей: " + std::to_string(n) + "\n"), std::string::npos) << r.out;
        EXPECT_TRUE(test::SameBytes(Slurp(dir / "s.txt"), want)) << into;
    }
}

}  // namespace
}  // namespace dravik
