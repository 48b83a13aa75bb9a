// dravik-cli on odd arguments: an empty value written "--x=" in every option that takes one.
#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::CliRun;
using test::Names;
using test::Slurp;
using test::Spit;
using test::W;

class OddArgumentsCliTest : public ::testing::Test {
  protected:
    // The same small files afresh before every run.
    void Fresh() {
        fs::remove_all(dir / "w");
        fs::create_directories(dir / "w" / "m");
        Spit(dir / "w" / "s.htm", W("<body><p><b>Аарон</b> брат<p><b>Авва</b> отец</body>"));
        Spit(dir / "w" / "r.txt", "axbXc");
        Spit(dir / "w" / "m" / "a.htm", "<body>a</body>");
    }
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir / "w"))
            if (e.is_regular_file())
                files[e.path().lexically_relative(dir.Path()).string()] = Slurp(e.path());
        return files;
    }
    struct Outcome {
        CliRun run;
        std::map<std::string, std::string> files;
    };
    Outcome Run(std::vector<std::string> args) {
        Fresh();
        for (std::string& a : args)
            if (a.starts_with("@")) a = (dir / "w" / a.substr(1)).string();
        CliRun r = test::RunCli(args, streams.Path());
        return {r, Files()};
    }
    test::TempDir dir, streams;
};

// "--x=" is the empty text: the run is the same as with "--x ''", and the argument after it is
// never taken as the value, also when it is the last argument. Where the empty text is bad
// input the tool refuses (exit 2, nothing changed); where it is legal it is used.
TEST_F(OddArgumentsCliTest, AnEmptyValueAfterTheEqualsSignIsTheEmptyText) {
    const std::vector<std::string> build{"build",   "@s.htm", "--name", "N",
                                         "--start", "<p><b>", "--end",  "</b>"};
    const std::vector<std::string> replace{"replace", "@r.txt", "--find", "x", "--with", "y"};
    struct Case {
        std::vector<std::string> base;  // with the option's own value somewhere in it
        std::string option;
        std::vector<std::string> after;  // arguments after the empty value
        std::string refusal;             // the message, or empty when the run is legal
        std::string file, want;          // legal: the file and the bytes it then holds
    } cases[] = {
        {build, "--name", {"--no-save"}, "название словаря (--name) не может быть пустым", "", ""},
        {build,
         "--start",
         {"--no-save"},
         "признак начала статьи (--start) не может быть пустым",
         "",
         ""},
        {build,
         "--end",
         {"--no-save"},
         "признак конца заголовка (--end) не может быть пустым",
         "",
         ""},
        {build, "--end", {}, "признак конца заголовка (--end) не может быть пустым", "", ""},
        {build,
         "--index-language",
         {"--type", "dsl"},
         "язык заголовков (--index-language) не может быть пустым",
         "",
         ""},
        {build,
         "--contents-language",
         {"--type", "dsl"},
         "язык статей (--contents-language) не может быть пустым",
         "",
         ""},
        {build,
         "--type",
         {"--no-save"},
         "--type: недопустимое значение \"\"; допустимы: bible, csv, dictd, dsl, mdict, stardict, "
         "table",
         "",
         ""},
        {build,
         "--case",
         {"--no-save"},
         "--case: недопустимое значение \"\"; допустимы: as-is, lower, title, upper",
         "",
         ""},
        {replace, "--find", {"--case"}, "искомый текст (--find) не может быть пустым", "", ""},
        {replace, "--with", {"--case"}, "", "w/r.txt", "abXc"},
        {replace, "--with", {}, "", "w/r.txt", "abc"},
        {replace,
         "--mode",
         {"--case"},
         "--mode: недопустимое значение \"\"; допустимы: above, below, everywhere, in, outside, "
         "pieces",
         "",
         ""},
        {replace, "--selection", {"--case"}, "--selection: ожидается НАЧАЛО:ДЛИНА", "", ""},
        {{"replace", "@r.txt", "--find", "x", "--with", "^c"},
         "--clipboard",
         {"--case"},
         "",
         "w/r.txt",
         "abXc"},
        {{"merge", "@m"}, "--name", {"--toc"}, "Не задано имя файла словаря.", "", ""},
        {{"merge", "@m", "--name", "o"},
         "--title",
         {"--toc"},
         "",
         "w/m/o.htm",
         "<html><title></title><body>\r\n<h1></h1>\r\n<center><a href=#a>a</a></center>\r\n\r\n"
         "<p></p>\r\n<a name=a>a\r\n\r\n</body></html>\r\n"},
        {{"merge", "@m", "--name", "o", "--title", "T"},
         "--from",
         {"--to", "</body>"},
         "",
         "w/m/o.htm",
         "<html><title>T</title><body>\r\n<body>a\r\n\r\n</body></html>\r\n"},
        {{"merge", "@m", "--name", "o", "--title", "T"},
         "--to",
         {},
         "",
         "w/m/o.htm",
         "<html><title>T</title><body>\r\na</body>\r\n\r\n</body></html>\r\n"},
    };
    for (const Case& c : cases) {
        const std::string what = c.option + "= before " + ::testing::PrintToString(c.after);
        // The option's own value in the base, if any, is left out: the empty one stands instead.
        std::vector<std::string> base;
        for (size_t i = 0; i < c.base.size(); ++i) {
            if (c.base[i] == c.option) {
                ++i;
                continue;
            }
            base.push_back(c.base[i]);
        }
        std::vector<std::string> equals = base, apart = base;
        equals.push_back(c.option + "=");
        apart.insert(apart.end(), {c.option, ""});
        equals.insert(equals.end(), c.after.begin(), c.after.end());
        apart.insert(apart.end(), c.after.begin(), c.after.end());

        const Outcome e = Run(equals);
        const Outcome a = Run(apart);
        EXPECT_EQ(e.run.rc, a.run.rc) << what;
        EXPECT_EQ(e.run.out, a.run.out) << what;
        EXPECT_EQ(e.run.err, a.run.err) << what;
        EXPECT_EQ(e.files, a.files) << what;
        if (!c.refusal.empty()) {
            Fresh();
            EXPECT_EQ(e.run.rc, 2) << what;
            EXPECT_NE(e.run.err.find(c.refusal), std::string::npos) << what << ": " << e.run.err;
            EXPECT_EQ(e.files, Files()) << what << ": a file changed";
        } else {
            EXPECT_EQ(e.run.rc, 0) << what << ": " << e.run.err;
            ASSERT_TRUE(e.files.count(c.file)) << what;
            EXPECT_EQ(e.files.at(c.file), c.want) << what;
        }
    }
}

// Only an option that takes a value is split: a flag written "--toc=", a name the command does
// not know, and everything after "--" reach the parser as they were.
TEST_F(OddArgumentsCliTest, OnlyOptionsThatTakeAValueAreSplit) {
    // A flag with "=" and nothing after it is the flag given; the next argument stays an entry.
    Outcome flag = Run({"merge", "@m", "--name", "o", "--title", "T", "--toc=", "a.htm"});
    ASSERT_EQ(flag.run.rc, 0) << flag.run.err;
    EXPECT_TRUE(flag.files.at("w/m/o.htm").starts_with("<html><title>T</title><body>\r\n<h1>T"));
    // An unknown option stays unknown: the run is refused, the next argument is not eaten.
    Outcome unknown = Run({"replace", "@r.txt", "--find", "x", "--with", "y", "--what="});
    EXPECT_EQ(unknown.run.rc, 2);
    EXPECT_EQ(unknown.run.err.substr(0, unknown.run.err.find('\n')),
              "dravik-cli: лишние аргументы: --what=");
    EXPECT_EQ(unknown.files.at("w/r.txt"), "axbXc");
    // After "--" a "--with=" is the FILE.
    Outcome after = Run({"replace", "--find", "x", "--with", "y", "--", "--with="});
    EXPECT_EQ(after.run.rc, 2);
    EXPECT_NE(after.run.err.find("--with="), std::string::npos) << after.run.err;
}

// The parser's refusals are Russian too: one line naming what is wrong, one pointing to the
// help; exit status 2.
TEST_F(OddArgumentsCliTest, RefusalsOfTheParserAreRussian) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "не задана команда: build, html2text, merge, replace или suggest"},
        {{"build"}, "не задан обязательный аргумент SOURCE"},
        {{"replace", "@r.txt", "--with", "y"}, "не задан обязательный аргумент --find"},
        {{"replace", "@r.txt", "--find", "x", "--with"}, "--with: не задано значение"},
        {{"html2text", "@s.htm", "more"}, "лишние аргументы: more"},
        {{"build", "@s.htm", "--name", "N", "--start", "a", "--end", "b", "--type", "x"},
         "--type: недопустимое значение \"x\"; допустимы: bible, csv, dictd, dsl, mdict, stardict, "
         "table"},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.args);
        EXPECT_EQ(o.run.rc, 2) << c.line;
        EXPECT_EQ(o.run.err, "dravik-cli: " + c.line +
                                 "\nСправка: dravik-cli --help, dravik-cli КОМАНДА --help\n");
    }
}

// What goes wrong outside the program (no folder for temporary files, too little memory)
// reaches the user in Russian, naming the folder or the file, with exit status 2 and nothing
// changed.
TEST_F(OddArgumentsCliTest, MessagesOfTheSystemAndTheLibraryAreRussian) {
    const std::string tmp = "TMPDIR=" + (dir / "none").string();
    const std::string noTemp = "dravik-cli: Не удалось создать временную папку в " +
                               (dir / "none").string() + ": нет такого файла или папки\n";
    const std::vector<std::string> runs[] = {
        {"build", "@s.htm", "--name", "N", "--start", "<p><b>", "--end", "</b>"},
        {"replace", "@r.txt", "--find", "x", "--with", "y"},
        {"html2text", "@s.htm"},
    };
    for (const auto& args : runs) {
        Fresh();
        const auto before = Files();
        std::vector<std::string> a = args;
        for (std::string& s : a)
            if (s.starts_with("@")) s = (dir / "w" / s.substr(1)).string();
        CliRun r = test::RunCli(a, streams.Path(), {"env", tmp});
        EXPECT_EQ(r.rc, 2) << args[0];
        EXPECT_EQ(r.err, noTemp) << args[0];
        EXPECT_EQ(Files(), before) << args[0];
    }
    // A merge entry the system cannot open: the reason in Russian too.
    Outcome missing = Run({"merge", "@m", "--name", "o", "gone.htm"});
    EXPECT_EQ(missing.run.rc, 2);
    EXPECT_EQ(missing.run.err, "dravik-cli: Не удалось прочитать файл " +
                                   (dir / "w" / "m" / "gone.htm").string() +
                                   ": нет такого файла или папки (файл из списка «gone.htm»). "
                                   "Ничего не записано.\n");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on memory stops the sanitizer's own start";
#else
    // 16 MB of RTF text, merged with 40 MB of address space.
    Fresh();
    std::string rtf = "{\\rtf1\\ansi ";
    rtf.append(16u << 20, '\xE0');
    Spit(dir / "w" / "m" / "big.rtf", rtf + "}");
    const auto before = Files();
    CliRun r = test::RunCli({"merge", (dir / "w" / "m").string(), "--name", "o"}, streams.Path(),
                            {"sh", "-c", "ulimit -v 40000 && exec \"$0\" \"$@\""});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err,
              "dravik-cli: Недостаточно памяти для обработки " + (dir / "w" / "m").string() + "\n");
    EXPECT_EQ(Files(), before);
#endif
}

}  // namespace
}  // namespace dravik
