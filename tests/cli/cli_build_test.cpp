// dravik-cli end to end: the bytes of every file it writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;

using test::CliRun;

// The fixture gives a test its own temporary folder, which holds the source, receives the outputs
// written beside it and also takes the captured streams. A listing of the folder therefore shows
// "stdout" and "stderr" once the tool has run, and the tests that compare listings count them in.
class CliTest : public ::testing::Test {
  protected:
    CliRun Cli(const std::vector<std::string>& args) { return test::RunCli(args, dir.Path()); }
    // The command line has the same name and marks throughout, so an article runs from "<p><b>" to
    // the next one and its head ends at "</b>". Whatever is in `more` goes after --type, which
    // lets a test append flags or options with their values.
    std::vector<std::string> Build(const std::string& source, const std::string& type,
                                   std::vector<std::string> more = {}) {
        std::vector<std::string> a{"build",   (dir / source).string(),
                                   "--name",  "Словарь",
                                   "--start", "<p><b>",
                                   "--end",   "</b>",
                                   "--type",  type};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    std::string Out(const std::string& name) { return Slurp(dir / name); }
    test::TempDir dir;
};

// Two articles with a "<body>" before the first. The blank after "</b>" belongs to the article
// body, which is why it stands after the tab or the opening quote in the expected bytes.
const std::string kSource = W("<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>");

// The text before the first article has its own place in each output: the table keeps the "<body>"
// tag as a line, the CSV writes an empty quoted field, and the DSL leaves an empty line after its
// header.
TEST_F(CliTest, WorkedExamplesOfEveryTextType) {
    Spit(dir / "s.htm", kSource);
    struct Case {
        std::string type, file, bytes;
    } cases[] = {
        {"table", "s.txt", W("Словарь\r\n<body>\r\nАарон\t брат Моисея\r\nАвва\t отец\r\n")},
        {"csv", "s.csv",
         W("Словарь\r\n\"\"\r\n\"Аарон\",\" брат Моисея\"\r\n\"Авва\",\" отец\"\r\n")},
        {"dsl", "s.dsl",
         W("#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n#CONTENTS_LANGUAGE \"Russian\"\r\n"
           "#SOURCE_CODE_PAGE \"Cyrillic\"\r\n\r\nАарон\r\n     брат Моисея\r\nАвва\r\n     "
           "отец\r\n")},
    };
    for (const Case& c : cases) {
        // A source this small fits in one piece, and then the output file is written even with
        // --no-save. The bytes are those before the save step, so they lack the extra line end
        // that a save adds.
        CliRun r = Cli(Build("s.htm", c.type, {"--no-save"}));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(Out(c.file), c.bytes) << c.type;
        EXPECT_NE(r.out.find("Статей: 2\n"), std::string::npos);
        EXPECT_NE(r.out.find("Конечный файл " + c.file + "\n"), std::string::npos);
    }
    EXPECT_EQ(Out("s.htm"), kSource);  // text outputs leave the source alone
}

TEST_F(CliTest, ReportLines) {
    Spit(dir / "b.txt", W("<p><b>Авва</b> отец<p><b>Ад</b> место"));
    CliRun r = Cli(Build("b.txt", "bible", {"--no-save"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    std::vector<std::string> lines;
    // A line is collected when its '\n' is found, so text after the last '\n' would not be
    // counted. Five lines thus means five finished ones.
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // The source is well under a kilobyte, and its size is reported as 0.
    EXPECT_EQ(lines[0], "Объём исходного файла: 0Кб.");
    EXPECT_EQ(lines[1], "Статей: 2");
    EXPECT_TRUE(lines[2].starts_with("Обработка начата в "));
    // The prefix is measured as a std::string because size() counts bytes, and a Cyrillic letter
    // takes two of them in UTF-8. The eight bytes over it are the time.
    EXPECT_EQ(lines[2].size(), std::string("Обработка начата в ").size() + 8);  // HH:MM:SS
    EXPECT_EQ(lines[2][lines[2].size() - 3], ':');
    EXPECT_TRUE(lines[3].starts_with("Окончена в "));
    EXPECT_EQ(lines[4], "Конечный файл b.idx + b.htm");
}

TEST_F(CliTest, BibleDictionaryBuildThenSave) {
    Spit(dir / "b.txt", W("<p><b>Авва</b> отец<p><b>Ад</b> место"));
    CliRun r = Cli(Build("b.txt", "bible", {"--no-save"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    // The dictionary text is the source with one line end added, already without a save.
    EXPECT_EQ(Out("b.htm"), Out("b.txt") + "\r\n");
    // The numbers are byte offsets of the articles in the text file. The first starts at 0; the
    // second follows 6 bytes of "<p><b>", 4 of the head, 4 of "</b>" and 5 of " отец", which makes
    // 19. Before the save the index still has a blank after each head and an empty line under the
    // title.
    EXPECT_EQ(Out("b.idx"), W("Словарь\r\n\r\nАвва \r\n0\r\nАд \r\n19\r\n"));
    struct Case {
        std::string caseName, idx;
    } cases[] = {
        {"as-is", W("Словарь\r\nАвва\r\n0\r\nАд\r\n19\r\n\r\n")},
        {"upper", W("СЛОВАРЬ\r\nАВВА\r\n0\r\nАД\r\n19\r\n\r\n")},
        {"lower", W("словарь\r\nавва\r\n0\r\nад\r\n19\r\n\r\n")},
        {"title", W("Словарь\r\nАвва\r\n0\r\nАд\r\n19\r\n\r\n")},
    };
    // The build starts again from b.txt for each case, so no case sees the letters changed by the
    // one before. The change of case reaches the dictionary's title as well as the heads and
    // leaves the offsets alone. "title" gives the same bytes as "as-is" here, since the names are
    // already capitalised.
    for (const Case& c : cases) {
        r = Cli(Build("b.txt", "bible", {"--case", c.caseName}));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(Out("b.idx"), c.idx) << c.caseName;
    }
}

TEST_F(CliTest, TextOutputSaveRemovesBlankLinesAndBlanksBeforeLineEnds) {
    Spit(dir / "s.htm", kSource);
    ASSERT_EQ(Cli(Build("s.htm", "table")).rc, 0);
    // Compared with the bytes of the same table under --no-save, the saved file has one more line
    // end.
    EXPECT_EQ(Out("s.txt"), W("Словарь\r\n<body>\r\nАарон\t брат Моисея\r\nАвва\t отец\r\n\r\n"));
}

TEST_F(CliTest, EscapesNewLineAndValuesThatLookLikeOptions) {
    CliRun r;
    Spit(dir / "m.htm", "x\r\n-h1: one\r\n-h2: two");
    // Values that begin with a dash are joined to their option by "=", so they can't be read as
    // options themselves. The marks "-" and ":" are cut out of the result: "-h1: one" becomes the
    // head "h1", a tab and the body " one".
    r = Cli({"build", (dir / "m.htm").string(), "--name=-N", "--start=-", "--end=:", "--new-line",
             "--type", "table", "--no-save"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Out("m.txt"), "-N\r\nx\r\nh1\t one\r\nh2\t two\r\n");
    r = Cli({"build", (dir / "m.htm").string(), "--name", "a\\tb\\\\c\\q", "--start", "x", "--end",
             "-", "--type", "table", "--no-save"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(Out("m.txt").starts_with("a\tb\\c\\q\r\n")) << Out("m.txt");
}

TEST_F(CliTest, BadInputChangesNothing) {
    Spit(dir / "s.htm", kSource);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"build", (dir / "missing.htm").string(), "--name", "a", "--start", "b", "--end", "c"},
         "missing.htm"},
        {{"build", dir.Path().string(), "--name", "a", "--start", "b", "--end", "c"}, "прочитать"},
        {{"build", (dir / "s.htm").string(), "--name", "", "--start", "b", "--end", "c"}, "--name"},
        {{"build", (dir / "s.htm").string(), "--name", "a", "--start", "", "--end", "c"},
         "--start"},
        {{"build", (dir / "s.htm").string(), "--name", "a", "--start", "b", "--end", ""}, "--end"},
        {{"build", (dir / "s.htm").string(), "--name", "ω", "--start", "b", "--end", "c"},
         "U+03C9"},
        {{"build", (dir / "s.htm").string(), "--name", "a", "--start", "b", "--end", "c", "--type",
          "csv", "--case", "upper"},
         "--case"},
        {{"build", (dir / "s.htm").string(), "--name", "a", "--start", "b", "--end", "c", "--type",
          "pdf"},
         "pdf"},
    };
    // The message is matched by a fragment that names the cause: the file, the option, the bad
    // value or the code point. The Greek letter is refused because Windows-1251 has no place for
    // it, and --case is refused together with the CSV type.
    for (const Case& c : cases) {
        CliRun r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A count of three also shows that no output, not even an empty one, was made beside the
        // source by the refused runs so far.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
            << c.message;  // s.htm and the two captured streams
    }
    EXPECT_EQ(Out("s.htm"), kSource);
}

TEST_F(CliTest, HelpShowsHowToPassValuesStartingWithADash) {
    CliRun r = Cli({"build", "--help"});
    EXPECT_EQ(r.rc, 0);
    // The mark "-->" itself begins with dashes, so the help has to show it in the form with "=".
    EXPECT_NE(r.out.find("--start=-->"), std::string::npos) << r.out;
}

// The values of --type come from the tables of outputs: the exact ones, then the Unicode ones
// that need no --unicode.
TEST_F(CliTest, HelpNamesEveryTypeValue) {
    CliRun r = Cli({"build", "--help"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(
        r.out.find("Тип словаря: bible (по умолчанию), table, csv, dsl, stardict (юникодный)"),
        std::string::npos)
        << r.out;
}

TEST_F(CliTest, Html2TextWritesTheConvertedBytes) {
    Spit(dir / "a.htm", W("<html><body><p>Ж&amp;<br>ё &lt;x&gt;</body>"));
    CliRun r = Cli({"html2text", (dir / "a.htm").string()});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The result goes to standard output with no line end added. "<p>" comes out as "<br>", while
    // &lt; and &gt; become the characters they stand for.
    EXPECT_EQ(r.out, W("<br>Ж<br>ё <x>"));
    EXPECT_EQ(Cli({"html2text", (dir / "none.htm").string()}).rc, 2);
}

// A source just over one piece, with an article cut by the piece boundary.
class SplitCliTest : public CliTest {
  protected:
    // One more byte of padding shifts the articles by one byte against the fixed cut. Near the cut
    // an article is 56 bytes long: 6 for "<p><b>", 9 for the head, 4 for "</b>", 35 for the body
    // and 2 for the line end. Sixty paddings therefore carry the cut across a whole article, and
    // one of them must put it inside a body.
    void SetUp() override {
        // Padding in the preamble moves the cut at 524,288 into the middle of an article body.
        for (size_t pad = 0; pad < 60; ++pad) {
            preamble = std::string(pad, 'x');
            std::string s = W("<html><title>Большой</title><body>") + preamble;
            // The lists describe one candidate source, so they are emptied before the next padding
            // is tried. Left over entries would give offsets that belong to another text.
            starts.clear();
            heads.clear();
            bodies.clear();
            // The source runs at least 2000 bytes past the cut, so a good number of whole articles
            // lies in the second piece too.
            for (int i = 0; s.size() < 524288 + 2000; ++i) {
                heads.push_back(W("Слово") + std::to_string(i));
                bodies.push_back(W(" значение слова номер ") + std::to_string(i) + W(", пример."));
                starts.push_back(s.size());
                s += "<p><b>" + heads.back() + "</b>" + bodies.back() + "\r\n";
            }
            s += "</body></html>";
            source = s;
            // The last article that starts before the cut is the one the cut may divide; later
            // ones lie wholly in the second piece.
            for (size_t i = 0; i < starts.size(); ++i)
                if (starts[i] < 524288) cut = i;
            // The body begins after the 6 bytes of "<p><b>", the head and the 4 bytes of "</b>".
            // The test below wants the cut more than 5 bytes from both ends of the body, so
            // neither a mark nor the line end is what gets divided.
            size_t bodyStart = starts[cut] + 6 + heads[cut].size() + 4;
            if (524288 > bodyStart + 5 && 524288 + 5 < bodyStart + bodies[cut].size()) break;
        }
        Spit(dir / "big.htm", source);
    }
    std::string preamble;
    std::string source;
    // `starts` holds the byte offset of an article's "<p><b>" in `source`. The same index gives
    // its head and body in `heads` and `bodies`, so the three must grow together.
    std::vector<size_t> starts;
    std::vector<std::string> heads, bodies;
    size_t cut = 0;
};

TEST_F(SplitCliTest, BibleDictionaryOffsetsPointAtTheirArticles) {
    CliRun r = Cli(Build("big.htm", "bible"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(test::SameBytes(Out("big.htm"), source + "\r\n"));
    std::string idx = W("Словарь\r\n");
    // The offsets count from the start of the whole text, also for articles of the second piece.
    // An offset counted from the start of its own piece would fail here from the cut onwards.
    for (size_t i = 0; i < heads.size(); ++i)
        idx += heads[i] + "\r\n" + std::to_string(starts[i]) + "\r\n";
    EXPECT_TRUE(test::SameBytes(Out("big.idx"), idx + "\r\n"));
    EXPECT_NE(r.out.find("Статей: " + std::to_string(heads.size()) + "\n"), std::string::npos);
}

TEST_F(SplitCliTest, TextOutputsJoinTheirPieces) {
    const size_t last = heads.size() - 1;
    // Every line end of the source became a blank; the last article keeps its own.
    std::string table = W("Словарь\r\n<body>") + preamble;
    // The blank made from an article's line end is gone where the next row's line end follows it,
    // so these rows end with the body itself. The closing tags after the last article leave
    // nothing behind.
    for (size_t i = 0; i < heads.size(); ++i) table += "\r\n" + heads[i] + "\t" + bodies[i];
    table += " \r\n";
    ASSERT_EQ(Cli(Build("big.htm", "table")).rc, 0);
    EXPECT_TRUE(test::SameBytes(Out("big.txt"), table));

    // The article cut by the piece boundary stays one field.
    std::string csv = W("Словарь\r\n\"") + preamble + "\"";
    for (size_t i = 0; i < heads.size(); ++i) {
        std::string body = bodies[i];
        // In the CSV the blank that the last article keeps falls inside the closing quote, as part
        // of the field.
        if (i == last) body += " ";
        csv += "\r\n\"" + heads[i] + "\",\"" + body + "\"";
    }
    csv += "\r\n";
    ASSERT_EQ(Cli(Build("big.htm", "csv")).rc, 0);
    EXPECT_TRUE(test::SameBytes(Out("big.csv"), csv));

    // The line mark's four blanks, the separator's four and the body's own one make nine,
    // halved to five.
    std::string dsl = W("#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n"
                        "#CONTENTS_LANGUAGE \"Russian\"\r\n#SOURCE_CODE_PAGE \"Cyrillic\"\r\n") +
                      preamble;
    // The body's own leading blank is already counted among the five written here, so substr(1)
    // takes it off the expected body.
    for (size_t i = 0; i < heads.size(); ++i)
        dsl += "\r\n" + heads[i] + "\r\n     " + bodies[i].substr(1);
    dsl += " \r\n";
    ASSERT_EQ(Cli(Build("big.htm", "dsl")).rc, 0);
    EXPECT_TRUE(test::SameBytes(Out("big.dsl"), dsl));
}

TEST_F(SplitCliTest, EveryNumberOfJobsWritesTheSameBytes) {
    const struct {
        std::string type, file;
    } roads[] = {
        {"bible", "big.idx"}, {"table", "big.txt"}, {"csv", "big.csv"}, {"dsl", "big.dsl"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.type);
        std::string one;
        // The output of one worker is the reference for eight workers and for the value 0, which
        // is a legal number too.
        for (const char* jobs : {"1", "8", "0"}) {
            // The bible build writes its text to big.htm, over the source and with a line end
            // added. Without a fresh copy the next run would read a longer source than the first.
            Spit(dir / "big.htm", source);
            CliRun r = Cli(Build("big.htm", road.type, {"--jobs", jobs}));
            ASSERT_EQ(r.rc, 0) << r.err;
            if (one.empty())
                one = Out(road.file);
            else
                EXPECT_TRUE(test::SameBytes(Out(road.file), one)) << "--jobs " << jobs;
        }
    }
    // The values lie on both sides of the range, with 1025 just past its upper end, and include
    // text that is no number and the empty value.
    for (const char* bad : {"-1", "x", "1025", "99999", ""}) {
        CliRun r = Cli(Build("big.htm", "table", {"--jobs", bad}));
        EXPECT_EQ(r.rc, 2) << bad;
        EXPECT_NE(r.err.find("dravik-cli: --jobs: недопустимое значение \"" + std::string(bad) +
                             "\"; допустимо число от 0 до 1024"),
                  std::string::npos)
            << r.err;
    }
    // The Unicode road works on one worker, and is refused a bad value all the same.
    EXPECT_EQ(Cli(Build("big.htm", "table", {"--unicode", "--jobs", "x"})).rc, 2);
}

TEST_F(SplitCliTest, NoSaveKeepsThePieceFolder) {
    CliRun r = Cli(Build("big.htm", "dsl", {"--no-save"}));
    ASSERT_EQ(r.rc, 0) << r.err;
    // This source has two pieces, and with --no-save they are not joined, so no output appears
    // beside it. The first line on standard error names the folder they stay in.
    EXPECT_FALSE(std::filesystem::exists(dir / "big.dsl"));
    std::string folder = r.err.substr(0, r.err.find('\n'));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "tz2")) << r.err;
    EXPECT_TRUE(Slurp(std::filesystem::path(folder) / "tz1").starts_with("#NAME"));
    // The piece folder lies inside the run folder that the build made, so removing its parent
    // clears away both.
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

// The names that appear in the folders made under `root` while `run` runs, as "folder/name"
// (and "folder/sub/name" a level further). Each new folder is watched as soon as it is made,
// and what it already holds then is listed; what still stands in it at the end shows as it is
// removed.
std::set<std::string> NamesSeenWhile(const std::filesystem::path& root,
                                     const std::function<void()>& run) {
    std::set<std::string> seen;
    // A read that doesn't block returns at once when no event is queued, which lets the loop below
    // look at `done`. The close-on-exec flag keeps the descriptor out of programs that `run`
    // starts.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "inotify";
        return seen;
    }
    // Removals and moves away count as sightings too: a name made before its folder was watched
    // still shows when it goes.
    const uint32_t events = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
    // The root is watched before the thread starts, so no folder made by the run is missed. Its
    // empty name marks events in the root itself, whose names are watched but not put in the
    // result.
    std::map<int, std::string> watched{{::inotify_add_watch(fd, root.c_str(), events), ""}};
    // A folder is watched once its creation is read, by which time the run may have made names
    // in it already: those are listed once the watch is set, and their own folders watched.
    std::function<void(const std::string&)> watch = [&](const std::string& name) {
        // The watch must come before the listing. A name made between the two then shows twice,
        // which the set folds into one; in the opposite order it could be missed.
        watched[::inotify_add_watch(fd, (root / name).c_str(), events)] = name;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root / name, ec)) {
            const std::string inner = name + "/" + entry.path().filename().string();
            seen.insert(inner);
            if (entry.is_directory(ec)) watch(inner);
        }
    };
    // The flag is set by the runner and read by the loop in this thread, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread runner([&] {
        run();
        done = true;
    });
    alignas(inotify_event) char buf[1 << 16];
    for (bool last = false;;) {
        // Waiting up to 10 ms keeps the loop from spinning, yet lets it notice soon that the run
        // has ended without further events.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
        const ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            // A record is the fixed header plus `len` bytes of name, so the step differs from one
            // to the next. It is taken before the `continue` below; otherwise a skipped record
            // would be read for ever.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // An event about the watched folder itself carries no name and is passed over. Looking
            // the watch up with count() also keeps operator[] from adding an empty entry for an
            // unknown one.
            if (!e->len || !watched.count(e->wd)) continue;
            const std::string folder = watched[e->wd];
            const std::string name = folder.empty() ? e->name : folder + "/" + e->name;
            if (!folder.empty()) seen.insert(name);
            if ((e->mask & IN_ISDIR) && (e->mask & IN_CREATE)) watch(name);
        }
        // Events may arrive between the last read and the moment `done` is seen. So the loop goes
        // round at least once more after that and stops when a read brings nothing.
        if (last && n <= 0) break;
        if (done) last = true;
    }
    runner.join();
    ::close(fd);
    return seen;
}

// Without --no-save the pieces stay in memory: the run folder holds its lock and nothing else,
// at any time, on every road (the exact ones, the Unicode road and StarDict) and any number of
// workers; nor does html2text.
TEST_F(SplitCliTest, ABuildWritesNothingIntoItsRunFolderButItsLock) {
    // TMPDIR points the tool at a folder of this test, so run folders of other programs can't get
    // among the names seen.
    const std::filesystem::path temp = dir / "tmp";
    std::filesystem::create_directory(temp);
    auto run = [&](const std::string& type, std::vector<std::string> more) {
        Spit(dir / "big.htm", source);
        CliRun r{};
        const std::set<std::string> seen = NamesSeenWhile(temp, [&] {
            r = test::RunCli(Build("big.htm", type, std::move(more)), dir.Path(),
                             {"env", "TMPDIR=" + temp.string()});
        });
        EXPECT_EQ(r.rc, 0) << r.err;
        return seen;
    };
    // The watcher sees the piece files that --no-save keeps for a text output.
    {
        // This run proves that the watcher works: if it saw nothing at all, the checks for absent
        // names below would pass for no reason.
        const std::set<std::string> seen = run("table", {"--no-save"});
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const std::string& n) { return n.ends_with("/Temp"); }),
                  1);
        // The run folder kept by --no-save is cleared away, as the checks below expect the
        // temporary folder to be empty after a run.
        for (const std::string& name : test::Names(temp)) std::filesystem::remove_all(temp / name);
    }
    const std::vector<std::string> roads[] = {{"bible"},
                                              {"table"},
                                              {"csv"},
                                              {"dsl"},
                                              {"table", "--unicode"},
                                              {"csv", "--unicode"},
                                              {"dsl", "--unicode"},
                                              {"stardict"}};
    for (const std::vector<std::string>& road : roads) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(road[0] + (road.size() > 1 ? " " + road[1] : "") + ", --jobs " + jobs);
            // The first word of a road is its type, and the rest are flags passed on as they are.
            std::vector<std::string> more(road.begin() + 1, road.end());
            more.insert(more.end(), {"--jobs", jobs});
            const std::set<std::string> seen = run(road[0], more);
            std::set<std::string> others;
            for (const std::string& name : seen)
                if (!name.ends_with("/.lock")) others.insert(name);
            EXPECT_EQ(others, std::set<std::string>{});
            EXPECT_FALSE(seen.empty());  // the run folder was seen, with its lock
            EXPECT_TRUE(test::Names(temp).empty());
        }
    }
    // html2text neither: its stripper keeps its text in memory.
    CliRun r{};
    const std::set<std::string> seen = NamesSeenWhile(temp, [&] {
        r = test::RunCli({"html2text", (dir / "big.htm").string()}, dir.Path(),
                         {"env", "TMPDIR=" + temp.string()});
    });
    EXPECT_EQ(r.rc, 0) << r.err;
    // Its folder may be gone before the watch on it is set: the lock need not be seen.
    for (const std::string& name : seen) EXPECT_TRUE(name.ends_with("/.lock")) << name;
    EXPECT_TRUE(test::Names(temp).empty());
}

// With --no-save a text output stays in the piece files, as the save would join them, beside
// the scratch file of the conversion.
TEST_F(SplitCliTest, NoSaveLeavesThePieceFilesAsTheSaveJoinsThem) {
    for (const char* type : {"table", "csv", "dsl"}) {
        SCOPED_TRACE(type);
        const std::string file = std::string("big.") + (type[0] == 't' ? "txt" : type);
        Spit(dir / "big.htm", source);
        CliRun r = Cli(Build("big.htm", type));
        ASSERT_EQ(r.rc, 0) << r.err;
        const std::string saved = Out(file);
        // The saved file is taken away first, so that the check below shows whether the second run
        // wrote one.
        std::filesystem::remove(dir / file);
        r = Cli(Build("big.htm", type, {"--no-save"}));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / file));
        const std::filesystem::path folder = r.err.substr(0, r.err.find('\n'));
        std::vector<std::string> names = test::Names(folder);
        // Only the CSV and the DSL are converted through the scratch file.
        const std::vector<std::string> want = type == std::string("table")
                                                  ? std::vector<std::string>{"tz1", "tz2"}
                                                  : std::vector<std::string>{"tz00", "tz1", "tz2"};
        EXPECT_EQ(names, want);
        // The save adds nothing but one line end to the two pieces. An article cut by the boundary
        // is therefore already whole across the join.
        EXPECT_TRUE(test::SameBytes(Slurp(folder / "tz1") + Slurp(folder / "tz2") + "\r\n", saved));
        std::filesystem::remove_all(folder.parent_path());
    }
}

// The output a build with --no-save leaves in its piece files, joined; the folder is removed.
std::string KeptPiecesJoined(const CliRun& kept) {
    const std::filesystem::path folder = kept.err.substr(0, kept.err.find('\n'));
    std::string joined;
    // Pieces are numbered from 1 and read until a number is missing. The scratch file tz00 does
    // not match these names and stays out of the text.
    for (int k = 1; std::filesystem::exists(folder / ("tz" + std::to_string(k))); ++k)
        joined += Slurp(folder / ("tz" + std::to_string(k)));
    std::filesystem::remove_all(folder.parent_path());
    return joined;
}

TEST_F(SplitCliTest, TheSavedOutputIsThePieceFilesJoinedOnEveryNumberOfJobs) {
    for (const char* type : {"table", "csv", "dsl"}) {
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string(type) + " --jobs " + jobs);
            const std::string file = std::string("big.") + (type[0] == 't' ? "txt" : type);
            Spit(dir / "big.htm", source);
            CliRun kept = Cli(Build("big.htm", type, {"--no-save", "--jobs", jobs}));
            ASSERT_EQ(kept.rc, 0) << kept.err;
            const std::string joined = KeptPiecesJoined(kept);

            CliRun r = Cli(Build("big.htm", type, {"--jobs", jobs}));
            ASSERT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(test::SameBytes(Out(file), joined + "\r\n"));
            EXPECT_EQ(test::ReportWithoutTimes(r.out), test::ReportWithoutTimes(kept.out));
            EXPECT_EQ(Out("big.htm"), source);
            // The output's name sorts before big.htm for "csv" and "dsl" but after it for "txt",
            // so the expected list is sorted rather than written in order.
            std::vector<std::string> names{"big.htm", file, "stderr", "stdout"};
            std::sort(names.begin(), names.end());
            EXPECT_EQ(test::Names(dir.Path()), names);
            std::filesystem::remove(dir / file);
        }
    }
}

TEST_F(SplitCliTest, AnOutputOverItsSourceKeepsTheSource) {
    for (const char* type : {"table", "csv", "dsl"}) {
        SCOPED_TRACE(type);
        // The source bears the output's own name, so the output is written over it.
        const std::string file = std::string("big.") + (type[0] == 't' ? "txt" : type);
        // The source that SetUp wrote goes away, since the listing at the end must show just the
        // output, its backups and the two streams.
        std::filesystem::remove(dir / "big.htm");
        Spit(dir / file, source);
        CliRun kept = Cli(Build(file, type, {"--no-save"}));
        ASSERT_EQ(kept.rc, 0) << kept.err;
        const std::string joined = KeptPiecesJoined(kept);

        // The first run saves the source under ".bak". The second finds that name taken and uses
        // ".1.bak", leaving the earlier backup in place.
        for (const std::string bak : {".bak", ".1.bak"}) {
            // The run before this left its output under this name, so the source has to be put
            // back.
            Spit(dir / file, source);
            CliRun r = Cli(Build(file, type, {"--jobs", "8"}));
            ASSERT_EQ(r.rc, 0) << r.err;

            EXPECT_EQ(r.err,
                      "dravik-cli: Конечный файл совпадает с исходным, поэтому исходный "
                      "файл сохранён как " +
                          (dir / (file + bak)).string() + ".\n");
            EXPECT_TRUE(test::SameBytes(Out(file), joined + "\r\n"));
            EXPECT_TRUE(test::SameBytes(Out(file + bak), source));
        }
        EXPECT_EQ(
            test::Names(dir.Path()),
            (std::vector<std::string>{file, file + ".1.bak", file + ".bak", "stderr", "stdout"}));
        for (const std::string& name : test::Names(dir.Path())) std::filesystem::remove(dir / name);
    }
}

TEST_F(CliTest, AWriteThatFailsHalfWayLeavesTheOldOutput) {
    // Three pieces; the file size limit lets the first piece's output be written, not the rest.
    std::string big;
    for (int i = 0; big.size() < 3 * 524288; ++i)
        big += "<p><b>" + W("Слово") + std::to_string(i) + "</b>" + W(" значение слова") + "\r\n";
    // bash counts the limit in units of 1024 bytes, so a file may reach 819,200 bytes, less than
    // the whole output needs. Ignoring XFSZ carries over the exec, so a write past the limit fails
    // with an error instead of killing the tool. The program to run arrives as $0 and its
    // arguments as $@.
    const std::vector<std::string> limited{"bash", "-c",
                                           "trap '' XFSZ; ulimit -f 800; exec \"$0\" \"$@\""};
    for (const char* type : {"table", "csv", "dsl"}) {
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string(type) + " --jobs " + jobs);
            const std::string file = std::string("g.") + (type[0] == 't' ? "txt" : type);
            Spit(dir / "g.htm", big);
            // An output from an earlier build stands in the way, and it must come through the
            // failed write with its bytes unchanged.
            Spit(dir / file, "old");
            CliRun r = test::RunCli(Build("g.htm", type, {"--jobs", jobs}), dir.Path(), limited);
            EXPECT_EQ(r.rc, 2);
            EXPECT_TRUE(r.err.starts_with("dravik-cli: Не удалось записать файл " +
                                          (dir / file).string() + ": "))
                << r.err;
            EXPECT_NE(r.out.find("Статей: "), std::string::npos);  // the report came first
            EXPECT_EQ(Out(file), "old");
            EXPECT_EQ(Out("g.htm"), big);
            // The full listing also shows that no half-written file is left beside the old output.
            std::vector<std::string> names{file, "g.htm", "stderr", "stdout"};
            std::sort(names.begin(), names.end());
            EXPECT_EQ(test::Names(dir.Path()), names);
            std::filesystem::remove(dir / file);
        }
    }
}

}  // namespace
}  // namespace dravik
