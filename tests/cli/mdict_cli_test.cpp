// dravik-cli build --type mdict end to end: the files beside the source, the report with what
// MDict readers show otherwise, bytes the same for any --jobs and day, and what is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_env.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

// Five headwords fit the "<p><b>" and "</b>" markers: a pair split by a comma, Ёж twice, a blank
// one, and ёж, which differs from Ёж only in case. The counts expected of the report below rest on
// this mix.
const std::string kSource =
    W("<html><body>\r\n<p><b>colour, color</b> цвет\r\n<p><b>Ёж</b> зверёк<br>с <i>иглами</i>\r\n"
      "<p><b>Ёж</b> второй\r\n<p><b> </b> пусто\r\n<p><b>ёж</b> малый\r\n</body></html>\r\n");

class MdictCli : public ::testing::Test {
  protected:
    // The run's captured output lands in the same folder as the source, which is why the folder
    // listings below also hold "stderr" and "stdout".
    test::CliRun Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, dir.Path());
    }
    // Gives the arguments without running them; what a test adds goes last, after --type mdict.
    std::vector<std::string> Build(const fs::path& source, std::vector<std::string> more = {}) {
        std::vector<std::string> a{"build",  source.string(), "--name", "Проба",  "--start",
                                   "<p><b>", "--end",         "</b>",   "--type", "mdict"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    test::TempDir dir;
};

TEST_F(MdictCli, WritesTheMdxBesideTheSourceAndNoMddWithoutPictures) {
    // 1700000000 is 22:13:20 UTC on 2023-11-14, the day expected as CreationDate below. It has to
    // be set before the tool starts.
    const test::ScopedEnv epoch({{"SOURCE_DATE_EPOCH", std::string("1700000000")}});
    Spit(dir / "s.htm", kSource);
    Spit(dir / "s.mdd", "of an earlier build");
    test::CliRun r = Cli(Build(dir / "s.htm", {"--alternates", "--description", "Моё"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Объём исходного файла: 0Кб.\nСтатей: 4\nОбработка начата в "))
        << r.out;
    // Four articles with a headword and one redirect for the comma pair, which --alternates asks
    // for, make five entries. Without --merge-duplicates the second Ёж stays an entry of its own,
    // so nothing counts as merged, and ёж is the one headword told apart by case alone.
    EXPECT_NE(r.out.find("\nКонечный файл s.mdx\n"
                         "Записей в словаре MDict: 5\nПереадресаций (@@@LINK=): 1\n"
                         "Повторов заголовков объединено: 0\n"
                         "Статей с пустым заголовком (не записаны): 1\n"
                         "MDict: 1 заголовков отличаются от других только регистром букв, "
                         "пробелами или знаками препинания; программы MDict показывают их "
                         "вместе\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(test::Names(dir.Path()),
              (std::vector<std::string>{"s.htm", "s.mdx", "stderr", "stdout"}))
        << "the .mdd of an earlier build goes: this one has no pictures";
    const std::string mdx = Slurp(dir / "s.mdx");
    // The header is UTF-16LE: its ASCII every other byte.
    std::string header;
    // Starts past the four bytes of length before an MDX header and keeps the low byte of each
    // UTF-16 unit, up to the closing "/>". Cyrillic comes out as other bytes, which does not
    // matter, as only ASCII attributes are looked for.
    for (size_t i = 4; i + 1 < mdx.size() && header.find("/>") == std::string::npos; i += 2)
        header.push_back(mdx[i]);
    EXPECT_NE(header.find("StripKey=\"Yes\""), std::string::npos) << header;
    EXPECT_NE(header.find("CreationDate=\"2023-11-14\""), std::string::npos) << header;
    EXPECT_EQ(Slurp(dir / "s.htm"), kSource);
}

TEST_F(MdictCli, BytesAreTheSameForAnyJobsAndAnyDay) {
    std::string source = W("<html><body>\r\n");
    // 37 and 5000 share no factor, so the product's remainder gives each number from 0 to 4999
    // once but out of order: 0, 37, 74, and at i = 136 it wraps to 32. The headwords arrive
    // unsorted and none repeats, though --merge-duplicates is on.
    for (int i = 0; i < 5000; ++i)
        source += W("<p><b>слово " + std::to_string(i * 37 % 5000) + "</b> значение " +
                    std::to_string(i) + " <i>курсив</i>\r\n");
    source += "</body></html>\r\n";
    Spit(dir / "s.htm", source);
    std::string first;
    for (const char* jobs : {"1", "8", "3"}) {
        // The header carries a date, so the day is pinned, here to 1970-01-02 UTC; otherwise runs
        // on either side of midnight could differ.
        const test::ScopedEnv epoch({{"SOURCE_DATE_EPOCH", std::string("86400")}});
        test::CliRun r = Cli(Build(dir / "s.htm", {"--jobs", jobs, "--merge-duplicates"}));
        ASSERT_EQ(r.rc, 0) << r.err;
        const std::string bytes = Slurp(dir / "s.mdx");
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << "--jobs " << jobs;
    }
}

TEST_F(MdictCli, RefusesWhatOnlyStarDictTakes) {
    Spit(dir / "s.htm", kSource);
    struct Case {
        std::vector<std::string> more;
        std::string message;
    };
    const Case cases[] = {
        {{"--author", "Я"}, "--author применим только к --type stardict"},
        {{"--no-dictzip"}, "--no-dictzip применим только к --type stardict"},
        {{"--dictzip"}, "--dictzip применим только к --type dsl с --unicode"},
    };
    for (const Case& c : cases) {
        test::CliRun r = Cli(Build(dir / "s.htm", c.more));
        EXPECT_NE(r.rc, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked once after the loop, since a dictionary left by one of the refused runs would still
    // be here.
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.htm", "stderr", "stdout"}));
}

TEST_F(MdictCli, TheSourceIsNeverWrittenOverAndAFileThatMayNotBeWrittenRefuses) {
    // A source named as its dictionary: the .mdx would be the source.
    Spit(dir / "s.mdx", kSource);
    test::CliRun r = Cli(Build(dir / "s.mdx"));
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("Словарь MDict не создан: его файл"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("это исходный файл"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir / "s.mdx"), kSource);
    fs::remove(dir / "s.mdx");

    // An earlier .mdx without any write permission is not replaced, and nothing else is written.
    Spit(dir / "s.htm", kSource);
    Spit(dir / "s.mdx", "earlier");
    // fs::permissions replaces the whole mode by default, so this leaves one read bit and no write
    // bit for anyone.
    fs::permissions(dir / "s.mdx", fs::perms::owner_read);
    r = Cli(Build(dir / "s.htm"));
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("s.mdx"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir / "s.mdx"), "earlier");
    EXPECT_EQ(test::Names(dir.Path()),
              (std::vector<std::string>{"s.htm", "s.mdx", "stderr", "stdout"}));
}

TEST_F(MdictCli, ASourceWithoutArticlesWritesNothing) {
    Spit(dir / "s.htm", W("<html><body>нет статей</body></html>"));
    test::CliRun r = Cli(Build(dir / "s.htm"));
    EXPECT_NE(r.rc, 0);
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.htm", "stderr", "stdout"}));
}

}  // namespace
}  // namespace dravik
