// What the user reads when a run fails: Russian, naming the file or the resource.
#pragma once

#include <exception>
#include <string>

namespace dravik {

// The message of a failure caught where a run of the program ends (a command of the
// command-line tool, a build, save, merge or replace of the window). The program's own errors
// (files, encoding, the merge) are Russian already and stay as they are. Of the standard ones,
// lack of memory names `subject` (the file or folder worked on; may be empty), a file system
// error its path and the system's reason in Russian, and anything else is an internal error,
// with the library's own words in brackets for a report.
std::string FailureText(const std::exception& e, const std::string& subject = {});

}  // namespace dravik
