// dravik-cli build --unicode and --type stardict: the Unicode road from the command line.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dravik::cli {

struct UnicodeBuildArgs {
    std::string source, name, start, end;  // UTF-8 as given, escapes not yet read
    std::string type;                      // "table", "csv", "dsl" or "stardict"
    bool newLine = false;
    bool force = false;
    std::string encoding;  // DSL: "utf-16" (or empty) or "utf-8"
    std::optional<std::string> indexLanguage, contentsLanguage;
    std::string sourceEncoding;
    int jobs = 0;          // workers converting the articles (0: one per processor)
    bool dictzip = false;  // DSL: NAME.dsl.dz
    // StarDict
    std::string description, author, email, website;
    bool mergeDuplicates = false, alternates = false, noDictzip = false;
    std::vector<std::string> alternateSeparators;
};

// Adds the options of the Unicode road's outputs (--dictzip, the StarDict options) to `build`.
void AddUnicodeBuildOptions(CLI::App& build, UnicodeBuildArgs& args);
// A Failure for an option of AddUnicodeBuildOptions given where it does not apply: `type` is
// the --type value ("bible", "table", "csv", "dsl", "stardict"), `unicode` whether the build
// goes the Unicode road.
void CheckUnicodeBuildOptions(const CLI::App& build, const std::string& type, bool unicode);

// Builds, prints the report and returns the exit status.
int RunUnicodeBuild(const UnicodeBuildArgs& args);

}  // namespace dravik::cli
