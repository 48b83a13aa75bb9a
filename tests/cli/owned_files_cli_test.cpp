// dravik-cli and the files the user owns: backups never overwritten, read-only and changed files
// left as they are, links written through, long names, and nothing left behind by a run that is
// interrupted or killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <thread>

#include "held_run.h"
#include "test_support.h"
#include "workspace/leftovers.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::CliRun;
using test::Names;
using test::Slurp;
using test::Spit;
using test::W;

const std::string kSource = W("<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>");

// A source of many pieces, big enough that the tool is still at work when the test acts.
std::string BigSource() {
    std::string s = "<body>";
    s.reserve(30'100'000);
    for (int i = 0; s.size() < 30'000'000; ++i)
        s += "<p><b>Word" + std::to_string(i) + "</b> meaning of the word\r\n";
    return s;
}

class OwnedFilesCliTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directory(temp); }
    CliRun Cli(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> p{"env", "TMPDIR=" + temp.string()};
        p.insert(p.begin(), prefix.begin(), prefix.end());
        return test::RunCli(args, streams.Path(), p);
    }
    static std::vector<std::string> Build(const fs::path& source, const std::string& type,
                                          std::vector<std::string> more = {}) {
        return test::BuildArgs(source, type, std::move(more));
    }
    std::map<std::string, std::string> Files(const fs::path& folder) {
        return test::FolderBytes(folder);
    }
    // Starts the tool without waiting for it, with the test's temporary folder, traced, so that
    // StopOnceRead can stop it at a known point.
    // A run started without waiting for it, traced so that StopOnceRead can hold it.
    pid_t Start(const std::vector<std::string>& args) {
        return test::StartCli(args, temp, streams.Path());
    }
    static bool StopOnceRead(pid_t pid, size_t size) { return test::StopOnceRead(pid, size); }
    static int Wait(pid_t pid) { return test::WaitFor(pid); }
    test::TempDir dir, streams, work;
    fs::path temp = work / "tmp";
};

TEST_F(OwnedFilesCliTest, BuildsOverTheSameSourceNeverLoseTheOriginal) {
    Spit(dir / "g.txt", kSource);
    std::vector<std::string> seen{kSource};
    for (const std::string backup : {"g.txt.bak", "g.txt.1.bak", "g.txt.2.bak"}) {
        // The table of the build before, with the articles added again to build.
        if (backup != "g.txt.bak") {
            seen.back() += kSource;
            Spit(dir / "g.txt", seen.back());
        }
        CliRun r = Cli(Build(dir / "g.txt", "table"));
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err,
                  "dravik-cli: Конечный файл совпадает с исходным, поэтому исходный файл сохранён "
                  "как " +
                      (dir / backup).string() + ".\n");
        seen.push_back(Slurp(dir / "g.txt"));
    }
    EXPECT_EQ(Slurp(dir / "g.txt.bak"), seen[0]);
    EXPECT_EQ(Slurp(dir / "g.txt.1.bak"), seen[1]);
    EXPECT_EQ(Slurp(dir / "g.txt.2.bak"), seen[2]);

    // Two runs at once: each keeps what it found under a name of its own, or, when the other
    // has changed the file since it read it, refuses; the original is never lost.
    Spit(dir / "h.txt", kSource);
    const std::string cli = std::string(DRAVIK_CLI);
    std::string one = "'" + cli + "' build '" + (dir / "h.txt").string() +
                      "' --name N --start '<p><b>' --end '</b>' --type table >/dev/null 2>&1";
    ASSERT_EQ(std::system(("TMPDIR='" + temp.string() + "'; export TMPDIR; (" + one + ") & (" +
                           one + ") & wait")
                              .c_str()),
              0);
    EXPECT_EQ(Slurp(dir / "h.txt.bak"), kSource);
    EXPECT_FALSE(fs::exists(dir / "h.txt.2.bak"));
}

// The only way a run of the tool meets a source changed under it: another program writes to it
// while the run works (here while the run is stopped).
TEST_F(OwnedFilesCliTest, ASourceChangedWhileTheToolWorksIsWrittenOverOnlyWithForce) {
    const std::string big = BigSource();
    struct Case {
        std::string source, type, other;  // `other`: the output that is not the source
    } cases[] = {{"g.txt", "table", ""}, {"g.htm", "bible", "g.idx"}};
    for (const Case& c : cases) {
        for (bool force : {false, true}) {
            Spit(dir / c.source, big);
            pid_t pid = Start(
                Build(dir / c.source, c.type,
                      force ? std::vector<std::string>{"--force"} : std::vector<std::string>{}));
            ASSERT_TRUE(StopOnceRead(pid, big.size()))
                << "the run ended before it could be stopped";
            std::ofstream(dir / c.source, std::ios::app | std::ios::binary) << "<p><b>New</b> one";
            ::kill(pid, SIGCONT);
            const int rc = Wait(pid);
            const std::string changed = big + "<p><b>New</b> one";
            if (!force) {
                EXPECT_EQ(rc, 2) << c.type;
                EXPECT_EQ(Slurp(streams / "stderr"),
                          "dravik-cli: Исходный файл " + (dir / c.source).string() +
                              " изменён другой программой после загрузки; он не перезаписан. "
                              "Чтобы записать поверх, добавьте --force.\n");
                EXPECT_TRUE(test::SameBytes(Slurp(dir / c.source), changed));
                EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{c.source}) << c.type;
            } else {
                EXPECT_EQ(rc, 0) << Slurp(streams / "stderr");
                EXPECT_TRUE(test::SameBytes(Slurp(dir / (c.source + ".bak")), changed));
                if (!c.other.empty()) {
                    EXPECT_TRUE(fs::exists(dir / c.other));
                }
            }
            fs::remove_all(dir.Path());
            fs::create_directory(dir.Path());
        }
    }
}

// A Bible-program build over its .htm source as read adds the closing CR LF to that file, the
// same file; with a second name the file is written whole, as is a source converted at load,
// which is kept. The report and the index are the same every way.
TEST_F(OwnedFilesCliTest, ABibleBuildOverItsHtmSourceWritesOnlyWhatIsNew) {
    // UTF-8, as the fixture's text is spelled here.
    const std::string utf8 = "<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>";
    struct Case {
        const char* what;
        std::string source;
        bool secondName, inPlace, kept;
    } cases[] = {
        {"as read", kSource, false, true, false},
        {"a second name", kSource, true, false, false},
        {"converted at load", utf8, false, false, true},
    };
    std::optional<std::pair<std::string, std::string>> first;  // the report and the index
    for (const Case& c : cases) {
        Spit(dir / "g.htm", c.source);
        if (c.secondName) fs::create_hard_link(dir / "g.htm", work / "other.htm");
        const auto before = test::InodeOf(dir / "g.htm");
        CliRun r = Cli(Build(dir / "g.htm", "bible"));
        ASSERT_EQ(r.rc, 0) << c.what << ": " << r.err;
        EXPECT_EQ(Slurp(dir / "g.htm"), kSource + "\r\n") << c.what;
        EXPECT_EQ(test::InodeOf(dir / "g.htm") == before, c.inPlace) << c.what;
        if (c.kept) {
            EXPECT_EQ(Slurp(dir / "g.htm.bak"), c.source);
            EXPECT_EQ(r.err,
                      "dravik-cli: Конечный файл совпадает с исходным, поэтому исходный файл "
                      "сохранён как " +
                          (dir / "g.htm.bak").string() + ".\n");
        } else {
            EXPECT_EQ(r.err, "") << c.what;
            EXPECT_FALSE(fs::exists(dir / "g.htm.bak")) << c.what;
        }
        if (c.secondName) {
            EXPECT_EQ(Slurp(work / "other.htm"), kSource);
        }
        if (!first) first.emplace(test::ReportWithoutTimes(r.out), Slurp(dir / "g.idx"));
        EXPECT_EQ(test::ReportWithoutTimes(r.out), first->first) << c.what;
        EXPECT_EQ(Slurp(dir / "g.idx"), first->second) << c.what;
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        fs::remove(work / "other.htm");
    }
}

// `replace` rewrites its file in place, as an editor saves it: refused when the file changed
// since it was read, written over with --force, and no backup either way.
TEST_F(OwnedFilesCliTest, ReplaceWritesOverAChangedFileOnlyWithForce) {
    const std::string big = BigSource();
    for (bool force : {false, true}) {
        Spit(dir / "r.htm", big);
        std::vector<std::string> args{
            "replace", (dir / "r.htm").string(), "--find", "meaning", "--with", "sense"};
        if (force) args.push_back("--force");
        pid_t pid = Start(args);
        ASSERT_TRUE(StopOnceRead(pid, big.size())) << "the run ended before it could be stopped";
        std::ofstream(dir / "r.htm", std::ios::app | std::ios::binary) << "<p><b>New</b> one";
        ::kill(pid, SIGCONT);
        const int rc = Wait(pid);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"r.htm"});
        if (!force) {
            EXPECT_EQ(rc, 2);
            EXPECT_EQ(Slurp(streams / "stderr"),
                      "dravik-cli: Файл " + (dir / "r.htm").string() +
                          " изменён другой программой после загрузки; он не перезаписан. Чтобы "
                          "записать поверх, добавьте --force.\n");
            EXPECT_TRUE(test::SameBytes(Slurp(dir / "r.htm"), big + "<p><b>New</b> one"));
        } else {
            EXPECT_EQ(rc, 0) << Slurp(streams / "stderr");
            // The copy read at the start, with its replacements, is written over the change.
            const std::string now = Slurp(dir / "r.htm");
            EXPECT_NE(now.find("sense"), std::string::npos);
            EXPECT_FALSE(now.ends_with("<p><b>New</b> one"));
        }
    }
}

// Read-only files are left alone, for root (who may write anything: a file without any write
// bit counts as read-only) and, when the tests run as root, for the user nobody.
TEST_F(OwnedFilesCliTest, AFileItsUserMayNotWriteIsNotReplaced) {
    fs::create_directory(dir / "m");
    Spit(dir / "m" / "a.htm", "<body>a</body>");
    struct Case {
        std::string readOnly;
        std::vector<std::string> args;
    } cases[] = {
        {"g.txt", Build(dir / "g.htm", "table")},
        {"g.idx", Build(dir / "g.htm", "bible")},
        {"g.htm", Build(dir / "g.htm", "bible")},
        {"g.txt", Build(dir / "g.txt", "table")},
        {"g.htm", {"replace", (dir / "g.htm").string(), "--find", "Авва", "--with", "Ава"}},
        {"m/b.htm", {"merge", (dir / "m").string(), "a.htm", "--name", "b"}},
    };
    std::vector<std::vector<std::string>> users{{}};
    if (::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0)
        users.push_back({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    for (const auto& user : users) {
        ::chmod(dir.Path().c_str(), 0777);
        ::chmod((dir / "m").c_str(), 0777);
        ::chmod(temp.c_str(), 01777);
        ::chmod(work.Path().c_str(), 0755);
        for (const Case& c : cases) {
            Spit(dir / "g.htm", kSource);
            // Articles in it too, for the case where it is the source.
            if (!fs::exists(dir / c.readOnly))
                Spit(dir / c.readOnly, "old " + c.readOnly + " " + kSource);
            ::chmod((dir / "g.htm").c_str(), 0644);
            ::chmod((dir / c.readOnly).c_str(), 0444);
            // The user's own files, but for the one it may not write.
            const uid_t owner = user.empty() ? ::geteuid() : 65534;
            for (const fs::path& p : {dir / "g.htm", dir / "m" / "a.htm"})
                if (p != dir / c.readOnly) {
                    ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
                }
            const auto before = Files(dir.Path());
            const auto merged = Files(dir / "m");
            CliRun r = Cli(c.args, user);
            EXPECT_EQ(r.rc, 2) << c.readOnly << " " << c.args[0] << " " << user.size();
            EXPECT_EQ(r.err, "dravik-cli: Не удалось записать файл " + (dir / c.readOnly).string() +
                                 ": нет доступа (файл только для чтения)\n")
                << user.size();
            EXPECT_EQ(Files(dir.Path()), before) << c.readOnly;
            EXPECT_EQ(Files(dir / "m"), merged) << c.readOnly;
            fs::remove(dir / c.readOnly);
        }
    }
}

// A StarDict folder: every file the build would replace, or remove as one this build does not
// make (the .syn), is looked at before anything in the folder changes. One its user may not
// write refuses the build with the message of the other roads, and the folder stays as it was,
// byte for byte and mode for mode; the files a build replaces keep their modes.
TEST_F(OwnedFilesCliTest, AStarDictFolderWithAFileItsUserMayNotWriteStaysAsItWas) {
    const fs::path folder = dir / "g.stardict";
    // Each file of the folder: its bytes and its mode.
    const auto state = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names(folder))
            files[name] = Slurp(folder / name) + " " +
                          std::to_string(static_cast<int>(fs::status(folder / name).permissions()));
        return files;
    };
    struct Case {
        std::vector<std::string> readOnly;
        std::string named;  // the file the message names: the first looked at
    } cases[] = {
        {{"g.ifo"}, "g.ifo"},          {{"g.idx"}, "g.idx"}, {{"g.dict.dz"}, "g.dict.dz"},
        {{"g.ifo", "g.idx"}, "g.ifo"}, {{"g.syn"}, "g.syn"},  // an earlier build's, which this one
                                                              // would remove
    };
    std::vector<std::vector<std::string>> users{{}};
    if (::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0)
        users.push_back({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    for (const auto& user : users) {
        SCOPED_TRACE(user.empty() ? "as the owner" : "as nobody");
        ::chmod(dir.Path().c_str(), 0777);
        ::chmod(temp.c_str(), 01777);
        ::chmod(work.Path().c_str(), 0755);
        for (const Case& c : cases) {
            fs::remove_all(folder);
            Spit(dir / "g.htm", kSource);
            ::chmod((dir / "g.htm").c_str(), 0644);
            const uid_t owner = user.empty() ? ::geteuid() : 65534;
            ASSERT_EQ(::chown((dir / "g.htm").c_str(), owner, owner), 0);
            ASSERT_EQ(Cli(Build(dir / "g.htm", "stardict"), user).rc, 0);
            if (c.named == "g.syn") {
                Spit(folder / "g.syn", "an earlier build's");
                ASSERT_EQ(::chown((folder / "g.syn").c_str(), owner, owner), 0);
            }
            for (const std::string& name : c.readOnly) ::chmod((folder / name).c_str(), 0444);
            const auto before = state();
            CliRun r = Cli(Build(dir / "g.htm", "stardict"), user);
            EXPECT_EQ(r.rc, 2) << c.named;
            EXPECT_EQ(r.err, "dravik-cli: Не удалось записать файл " + (folder / c.named).string() +
                                 ": нет доступа (файл только для чтения)\n");
            EXPECT_EQ(state(), before) << c.named;
        }
        // Modes of their own are kept by the files that are replaced.
        fs::remove_all(folder);
        ASSERT_EQ(Cli(Build(dir / "g.htm", "stardict"), user).rc, 0);
        ::chmod((folder / "g.ifo").c_str(), 0600);
        ::chmod((folder / "g.idx").c_str(), 0640);
        ::chmod((folder / "g.dict.dz").c_str(), 0604);
        CliRun r = Cli(Build(dir / "g.htm", "stardict", {"--description", "другое"}), user);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_NE(Slurp(folder / "g.ifo").find("description=другое\n"), std::string::npos);
        EXPECT_EQ(fs::status(folder / "g.ifo").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(folder / "g.idx").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(fs::status(folder / "g.dict.dz").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
}

TEST_F(OwnedFilesCliTest, AMergeOverAnEarlierFileKeepsIt) {
    fs::create_directory(dir / "m");
    Spit(dir / "m" / "a.htm", "<body>a</body>");
    Spit(dir / "m" / "b.htm", "<body>an earlier b</body>");
    for (const std::string backup : {"b.htm.bak", "b.htm.1.bak"}) {
        const std::string earlier = Slurp(dir / "m" / "b.htm");
        CliRun r = Cli({"merge", (dir / "m").string(), "a.htm", "--name", "b"});
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "dravik-cli: Файл " + (dir / "m" / "b.htm").string() +
                             " уже был; прежний файл сохранён как " +
                             (dir / "m" / backup).string() + ".\n");
        EXPECT_EQ(Slurp(dir / "m" / backup), earlier);
        EXPECT_TRUE(Slurp(dir / "m" / "b.htm").starts_with("<html><title>"));
    }
    // A new name keeps nothing and says nothing.
    CliRun r = Cli({"merge", (dir / "m").string(), "a.htm", "--name", "c"});
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir / "m" / "c.htm.bak"));
}

TEST_F(OwnedFilesCliTest, ASignalRemovesTheRunFolderAndThePartialFiles) {
    const std::string big = BigSource();
    Spit(dir / "big.htm", big);
    struct Case {
        int sig, rc;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const Case& c : cases) {
        pid_t pid = Start(Build(dir / "big.htm", "table"));
        ASSERT_TRUE(StopOnceRead(pid, big.size())) << "the run ended before it could be stopped";
        ASSERT_FALSE(Names(temp).empty());
        ::kill(pid, c.sig);
        ::kill(pid, SIGCONT);
        EXPECT_EQ(Wait(pid), c.rc) << c.sig << Slurp(streams / "stderr");
        EXPECT_TRUE(Names(temp).empty()) << c.sig;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"big.htm"}) << c.sig;
    }
    // A reader that stops reading: the broken pipe ends the tool as the signal does.
    const std::string cmd = "TMPDIR='" + temp.string() + "' '" + DRAVIK_CLI + "' html2text '" +
                            (dir / "big.htm").string() +
                            "' 2>/dev/null | true; exit ${PIPESTATUS[0]}";
    Spit(streams / "pipe.sh", cmd + "\n");
    int status = std::system(("bash '" + (streams / "pipe.sh").string() + "'").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 141);
    EXPECT_TRUE(Names(temp).empty());
}

// A Bible-program build killed (SIGKILL) at points spread over its whole run, the save
// included: the index's name holds the old index or the final one, never the index in the
// build's first form.
TEST_F(OwnedFilesCliTest, AKilledBibleBuildLeavesTheOldIndexOrTheFinalOne) {
    const std::string big = BigSource();
    Spit(dir / "big.htm", big);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Cli(Build(dir / "big.htm", "bible")).rc, 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    const std::string final = Slurp(dir / "big.idx");
    const std::vector<std::string> args = Build(dir / "big.htm", "bible");
    constexpr int kPoints = 24;
    for (int point = 0; point < kPoints; ++point) {
        Spit(dir / "big.htm", big);
        Spit(dir / "big.idx", "old index");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TMPDIR", temp.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(DRAVIK_CLI)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(DRAVIK_CLI, argv.data());
            ::_exit(127);
        }
        std::this_thread::sleep_for(whole * point / kPoints);
        ::kill(pid, SIGKILL);
        Wait(pid);
        const std::string now = Slurp(dir / "big.idx");
        EXPECT_TRUE(now == "old index" || now == final)
            << "killed at " << point << "/" << kPoints << " of the run: " << now.substr(0, 40);
    }
}

TEST_F(OwnedFilesCliTest, TheNextRunRemovesWhatAKilledRunLeft) {
    const std::string big = BigSource();
    Spit(dir / "big.htm", big);
    pid_t pid = Start(Build(dir / "big.htm", "table"));
    ASSERT_TRUE(StopOnceRead(pid, big.size()));
    ::kill(pid, SIGKILL);
    Wait(pid);
    const std::vector<std::string> left = Names(temp);
    ASSERT_EQ(left.size(), 1u);
    // A partial file beside the target, as a write killed half-way leaves it.
    Spit(dir / ".dravik-dead01.part", "half");
    // Young left-overs may belong to a run that has not yet locked them: they stay.
    EXPECT_EQ(Cli(Build(dir / "big.htm", "table")).rc, 0);
    EXPECT_EQ(Names(temp), left);
    EXPECT_TRUE(fs::exists(dir / ".dravik-dead01.part"));

    for (const fs::path& p : {temp / left[0], dir / ".dravik-dead01.part"}) {
        struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
    }
    EXPECT_EQ(Cli(Build(dir / "big.htm", "table")).rc, 0);
    EXPECT_TRUE(Names(temp).empty());
    EXPECT_FALSE(fs::exists(dir / ".dravik-dead01.part"));
}

TEST_F(OwnedFilesCliTest, AnUnusableTemporaryFolderIsNamedInRussian) {
    Spit(dir / "g.htm", kSource);
    Spit(dir / "file", "");
    struct Case {
        std::string tmpdir, reason;
    } cases[] = {{(dir / "missing").string(), "нет такого файла или папки"},
                 {(dir / "file").string(), "часть пути - не папка"}};
    for (const Case& c : cases) {
        CliRun r = test::RunCli(Build(dir / "g.htm", "table"), streams.Path(),
                                {"env", "TMPDIR=" + c.tmpdir});
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "dravik-cli: Не удалось создать временную папку в " + c.tmpdir + ": " +
                             c.reason + "\n");
    }
}

// A name of 255 bytes (123 Cyrillic letters and the extension) is as good as any.
TEST_F(OwnedFilesCliTest, TheLongestFileNamesAreBuiltAndReplaced) {
    std::string stem;
    for (int i = 0; i < 123; ++i) stem += "ж";
    stem += "abcde";
    ASSERT_EQ(stem.size() + 4, 255u);
    Spit(dir / (stem + ".htm"), kSource);
    CliRun r = Cli(Build(dir / (stem + ".htm"), "table"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / (stem + ".txt")));
    r = Cli({"replace", (dir / (stem + ".htm")).string(), "--find", "Авва", "--with", "Ава"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(Slurp(dir / (stem + ".htm")).find(W("Ава</b>")), std::string::npos);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{stem + ".htm", stem + ".txt"}));
}

TEST_F(OwnedFilesCliTest, ALinkIsWrittenWhereItPoints) {
    fs::create_directory(dir / "real");
    Spit(dir / "real" / "s.htm", kSource);
    Spit(dir / "real" / "old.txt", "old");
    fs::create_symlink("real/s.htm", dir / "link.htm");
    fs::create_symlink("real/old.txt", dir / "link.txt");
    CliRun r = Cli({"replace", (dir / "link.htm").string(), "--find", "Авва", "--with", "Ава"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.htm"));
    EXPECT_NE(Slurp(dir / "real" / "s.htm").find(W("Ава</b>")), std::string::npos);
    // The output of link.htm is link.txt: written where that link points.
    r = Cli(Build(dir / "link.htm", "table"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_TRUE(Slurp(dir / "real" / "old.txt").starts_with(W("Словарь\r\n")));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"link.htm", "link.txt", "real"}));
}

// What reaches the disk, as the system calls show it: the file that replaces the source is
// flushed before its rename, the backup (a link) and the folder after; an output that can be
// built again is not flushed.
TEST_F(OwnedFilesCliTest, TheSourcesReplacementIsFlushedBeforeItsRename) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
    Spit(dir / "g.txt", kSource);
    const fs::path log = streams / "trace";
    // The leak checker of a sanitized build cannot run under a tracer.
    std::vector<std::string> traced{"strace", "-f",         "-e",  "trace=fsync,link,rename",
                                    "-o",     log.string(), "env", "ASAN_OPTIONS=detect_leaks=0"};
    CliRun r = Cli(Build(dir / "g.txt", "table"), traced);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string trace = Slurp(log);
    const size_t link = trace.find("link(\"" + (dir / "g.txt").string() + "\", \"" +
                                   (dir / "g.txt.bak").string() + "\")");
    const size_t rename = trace.find("\", \"" + (dir / "g.txt").string() + "\") = 0");
    ASSERT_NE(link, std::string::npos) << trace;
    ASSERT_NE(rename, std::string::npos) << trace;
    const size_t flushBefore = trace.rfind("fsync(", link);
    const size_t flushAfter = trace.find("fsync(", rename);
    EXPECT_NE(flushBefore, std::string::npos) << "the new file is flushed before the rename";
    EXPECT_NE(flushAfter, std::string::npos) << "the folder is flushed after the rename";

    Spit(dir / "p.htm", kSource);
    traced[3] = "trace=fsync";
    r = Cli(Build(dir / "p.htm", "table"), traced);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Slurp(log).find("fsync("), std::string::npos) << "an output to build again";
}

}  // namespace
}  // namespace dravik
