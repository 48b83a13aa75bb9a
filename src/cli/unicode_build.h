// dravik-cli build --unicode: the Unicode road from the command line.
#pragma once

#include <optional>
#include <string>

namespace dravik::cli {

struct UnicodeBuildArgs {
    std::string source, name, start, end;  // UTF-8 as given, escapes not yet read
    std::string type;                      // "table", "csv" or "dsl"
    bool newLine = false;
    bool force = false;
    std::string encoding;  // DSL: "utf-16" (or empty) or "utf-8"
    std::optional<std::string> indexLanguage, contentsLanguage;
    std::string sourceEncoding;
};

// Builds, prints the report and returns the exit status.
int RunUnicodeBuild(const UnicodeBuildArgs& args);

}  // namespace dravik::cli
