// dravik-cli build with markers that find no article: after a good build of the same source,
// on every road, nothing in the folder changes, and the tool says why and fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/build_types.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Spit;
using test::W;

const std::string kSource =
    W("<html><body>\r\n<p><b>Аарон</b> брат Моисея\r\n<p><b>Авва</b> отец</body></html>\r\n");

// More than one piece of 524,288 characters.
std::string LargeSource() {
    std::string text = "<html><body>\r\n";
    for (int k = 0; text.size() < 600000; ++k)
        text += W("<p><b>Слово ") + std::to_string(k) + W("</b> текст статьи номер ") +
                std::to_string(k) + "\r\n";
    return text + "</body></html>\r\n";
}

class NoArticlesCli : public ::testing::Test {
  protected:
    test::CliRun Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, streams.Path());
    }
    static std::vector<std::string> Build(const fs::path& source, const std::string& start,
                                          const std::vector<std::string>& more) {
        std::vector<std::string> a{"build",   source.string(), "--name", "Словарь",
                                   "--start", start,           "--end",  "</b>"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    // Every file under the folder: its bytes, its inode (a file replaced is another one) and its
    // mode.
    struct File {
        std::string bytes;
        ino_t inode;
        unsigned mode;
        bool operator==(const File&) const = default;
    };
    std::map<std::string, File> Tree() {
        std::map<std::string, File> files;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            files[e.path().lexically_relative(dir.Path()).string()] = {
                e.is_regular_file() ? test::Slurp(e.path()) : std::string(), st.st_ino,
                static_cast<unsigned>(st.st_mode)};
        }
        return files;
    }
    test::TempDir dir, streams;
};

TEST_F(NoArticlesCli, AMistypedMarkerLeavesTheEarlierDictionaryAsItWas) {
    struct Case {
        const char* what;
        std::string srcName;
        std::vector<std::string> options;
        bool large = false;
    } cases[] = {
        {"bible", "g.htm", {"--type", "bible"}},
        {"bible of several pieces", "g.htm", {"--type", "bible"}, true},
        {"table over its source", "g.txt", {"--type", "table"}},
        {"csv", "g.htm", {"--type", "csv"}},
        {"csv of several pieces", "g.htm", {"--type", "csv"}, true},
        {"csv of several pieces, not saved", "g.htm", {"--type", "csv", "--no-save"}, true},
        {"dsl", "g.htm", {"--type", "dsl"}},
        {"unicode table", "g.htm", {"--type", "table", "--unicode"}},
        {"unicode csv of several pieces", "g.htm", {"--type", "csv", "--unicode"}, true},
        {"unicode dsl, packed", "g.htm", {"--type", "dsl", "--unicode", "--dictzip"}},
        {"stardict", "g.htm", {"--type", "stardict"}},
        {"stardict of several pieces, unpacked",
         "g.htm",
         {"--type", "stardict", "--no-dictzip"},
         true},
    };
    const std::string large = LargeSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        const fs::path source = dir / c.srcName;
        Spit(source, c.large ? large : kSource);

        // Nothing found at the first build: nothing is made.
        test::CliRun r = Cli(Build(source, "<p><i>", c.options));
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "dravik-cli: " + std::string(kNoArticlesMessage) + "\n");
        EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{c.srcName});

        ASSERT_EQ(Cli(Build(source, "<p><b>", c.options)).rc, 0);
        const auto built = Tree();
        // Not saved, the output stays in the pieces; a run that finds nothing keeps none (its
        // error names no folder).
        const bool saved = c.options.back() != "--no-save";
        ASSERT_EQ(built.size() > 1, saved);
        r = Cli(Build(source, "<p><i>", c.options));
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "dravik-cli: " + std::string(kNoArticlesMessage) + "\n");
        // The report tells what was looked at; it names no output.
        EXPECT_NE(r.out.find("\nСтатей: 0\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Конечный файл"), std::string::npos) << r.out;
        EXPECT_TRUE(Tree() == built);
    }
}

}  // namespace
}  // namespace dravik
