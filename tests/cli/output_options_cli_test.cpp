// The flags of dravik-cli build made from the options' table: each with its help, refused for
// an output that does not take it, taken by one that does.
#include <gtest/gtest.h>

#include "builder/output_options.h"
#include "builder/output_types.h"
#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> Build(const fs::path& source, const UnicodeOutputForm& output) {
    std::vector<std::string> a{
        "build",  source.string(), "--name", "Проба",  "--start",
        "<p><b>", "--end",         "</b>",   "--type", std::string(output.option)};
    if (output.withUnicodeFlag) a.push_back("--unicode");
    return a;
}

// The option's flag (with a value when it takes one); for an output that takes it, with the
// flag it needs beside it.
// A file's option names an empty file of the folder.
void Give(std::vector<std::string>& args, const OutputOption& option, bool takes,
          const fs::path& folder) {
    args.emplace_back(option.flag);
    if (option.file) {
        const fs::path file = folder / (std::string(option.key) + ".txt");
        test::Spit(file, "");
        args.push_back(file.string());
    } else if (option.kind != OptionKind::Flag) {
        args.emplace_back(";");
    }
    if (takes && !option.onlyWith.empty()) args.emplace_back(option.onlyWith);
}

TEST(OutputOptionsCli, EveryOptionReachesTheCommandLineAsDeclared) {
    test::TempDir dir;
    const fs::path source = dir / "s.htm";
    test::Spit(source, test::W("<body><p><b>Ёж</b> зверёк\r\n<p><b>Ель</b> дерево</body>"));
    const std::string help = test::RunCli({"build", "--help"}, dir.Path()).out;
    for (const OutputOption& option : OutputOptions()) {
        // Its line of the help: the flag, then its help (on the next line, indented, behind a
        // flag too long for the column of flags).
        const size_t at = help.find("  " + std::string(option.flag) + " ");
        ASSERT_NE(at, std::string::npos) << option.flag;
        size_t end = help.find('\n', at);
        if (help.compare(end + 1, 30, std::string(30, ' ')) == 0) end = help.find('\n', end + 1);
        const std::string line = help.substr(at, end - at);
        EXPECT_NE(line.find(option.help), std::string::npos) << line;
        if (option.sharedFlag) continue;  // read, and checked, with the exact roads' flags
        bool refused = false, taken = false;
        for (const UnicodeOutputForm& output : UnicodeOutputs()) {
            const bool takes = (output.options & option.outputs) != 0;
            if (takes ? taken : (refused || !option.onlyWhereTaken)) continue;
            std::vector<std::string> args = Build(source, output);
            Give(args, option, takes, dir.Path());
            const test::CliRun r = test::RunCli(args, dir.Path());
            if (takes) {
                EXPECT_EQ(r.rc, 0) << option.flag << " " << output.option << ": " << r.err;
                taken = true;
            } else {
                EXPECT_EQ(r.err, "dravik-cli: " + std::string(option.flag) +
                                     " применим только к --type " + TypesTaking(option.outputs) +
                                     "\n")
                    << output.option;
                refused = true;
            }
        }
        EXPECT_TRUE(taken) << option.flag;
    }
}

}  // namespace
}  // namespace dravik
