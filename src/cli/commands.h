// The subcommands of dravik-cli. Each file of a command registers itself here.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace dravik::cli {

inline constexpr int kBadInput = 2;

// Bad input or a failed file: one line on stderr, exit status 2.
struct Failure {
    std::string message;
};

// Adds a subcommand to the app and returns what runs it when it is chosen.
struct Command {
    CLI::App* app;
    std::function<int()> run;
};
using Registrar = Command (*)(CLI::App& parent);

std::vector<Registrar>& Registry();

struct RegisterCommand {
    explicit RegisterCommand(Registrar r) { Registry().push_back(r); }
};

// The arguments as the parser is to read them: an option that takes a value, written "--x=" with
// nothing after the "=", becomes "--x" and an empty argument, so that its value is the empty text
// (the parser on its own would take the next argument as the value). Options are looked up in
// the subcommand named so far; from a "--" on nothing is changed. argv[0] stays first.
std::vector<std::string> EmptyValuesApart(CLI::App& app, int argc, const char* const* argv);

// A refusal of the argument parser in Russian, for the line "dravik-cli: ..." on stderr: a
// missing argument or value, an argument too many, a value outside its list.
std::string ParseErrorText(const CLI::App& app, const CLI::Error& e);

// Command-line text (UTF-8) as Windows-1251; a character the code page lacks is a Failure.
std::string ToCp1251(const std::string& what, const std::string& utf8);
// Writes every byte to stdout.
void WriteStdout(std::string_view bytes);

}  // namespace dravik::cli
