// dravik-cli build --unicode and --type stardict: the Unicode road from the command line.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "builder/output_options.h"

namespace dravik::cli {

struct UnicodeBuildArgs {
    std::string source, name, start, end;  // UTF-8 as given, escapes not yet read
    std::string type;                      // "table", "csv", "dsl" or "stardict"
    bool newLine = false;
    bool force = false;
    std::string encoding;  // DSL: "utf-16" (or empty) or "utf-8"
    std::optional<std::string> indexLanguage, contentsLanguage;
    std::string sourceEncoding;
    int jobs = 0;  // workers converting the articles (0: one per processor)
    // The flags of OutputOptions() that are the Unicode road's own, a value of each row, in its
    // order, as given: of a Flag row `on` is whether the flag was given (a shared flag's row
    // stays empty: it is read with the exact roads' flags).
    std::vector<OptionValue> options;
};

// Adds the flags of the Unicode road's own options (OutputOptions(), --dictzip, the StarDict
// ones) to `build`, their values into `args.options`.
void AddUnicodeBuildOptions(CLI::App& build, UnicodeBuildArgs& args);
// A Failure for a flag of OutputOptions() given where it does not apply: `type` is
// the --type value ("bible", "table", "csv", "dsl", "stardict"), `unicode` whether the build
// goes the Unicode road.
void CheckUnicodeBuildOptions(const CLI::App& build, const std::string& type, bool unicode);

// Builds, prints the report and returns the exit status.
int RunUnicodeBuild(const UnicodeBuildArgs& args);

}  // namespace dravik::cli
