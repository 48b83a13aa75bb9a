// Sources that are not regular files: a device is never read (it could be read without end), a
// pipe never waited on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::CliRun;
using test::Names;

// A socket file at `path`, bound while the returned descriptor is open.
int BindSocket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(SpecialSourcesCli, DevicesPipesAndSocketsAreRefusedByEveryCommand) {
    test::TempDir dir, streams;
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0600), 0);
    const int sock = BindSocket(dir / "s.htm");
    ASSERT_GE(sock, 0);
    struct Source {
        fs::path path;
        std::string reason;
    } sources[] = {
        {"/dev/zero", "это устройство, а не файл"},
        {dir / "pipe.htm", "это канал, а не файл"},
        {dir / "s.htm", "это сокет, а не файл"},
    };
    const auto before = Names(dir.Path());
    for (const Source& s : sources) {
        const std::vector<std::vector<std::string>> commands = {
            {"build", s.path, "--name", "N", "--start", "<p>", "--end", "</b>", "--type", "table"},
            {"build", s.path, "--name", "N", "--start", "<p>", "--end", "</b>"},
            {"replace", s.path, "--find", "a", "--with", "b"},
            {"html2text", s.path},
        };
        for (const auto& args : commands) {
            // A pipe that were waited on would hold the tool until the time runs out.
            CliRun r = test::RunCli(args, streams.Path(), {"timeout", "20"});
            EXPECT_EQ(r.rc, 2) << args[0] << " " << s.path;
            EXPECT_EQ(r.err, "dravik-cli: Не удалось прочитать файл " + s.path.string() + ": " +
                                 s.reason + "\n")
                << args[0];
            EXPECT_EQ(r.out, "");
        }
    }
    ::close(sock);
    EXPECT_EQ(Names(dir.Path()), before);  // nothing written beside the pipe
}

}  // namespace
}  // namespace dravik
