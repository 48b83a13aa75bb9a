// The plain forms of the build's steps, which the tests, the fuzz targets and the benchmarks
// hold the program's own forms to, byte for byte: each step made one whole-text replacement
// after another (the program makes them in few scans, PiecePasses), and the Unicode writers'
// output made whole and encoded at once (the program streams it).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "builder/build_types.h"
#include "formats/unicode/unicode_writers.h"

namespace dravik {

// NormaliseSource as one whole-text replacement after another.
std::string NormaliseSourcePlain(std::string text, const BuildRequest& request,
                                 const std::filesystem::path& scratchFile);

// One finished piece of a table, CSV or DSL output. The CSV's last row is closed in the last
// piece only, so that an article cut by a piece boundary stays one field. One whole-text
// replacement after another; the roads make the same in few scans
// (PiecePasses::Finish).
std::string FinishOutput(std::string text, const BuildRequest& request, int piecePosition,
                         bool lastPiece = true);

// The whole output of `writer` as UTF-8, without BOM: its header and the articles behind it.
std::string WholeUtf8(UnicodeWriter& writer, std::string_view name, std::string_view indexLanguage,
                      std::string_view contentsLanguage);

// The bytes of the file: UTF-8 as it is for table and CSV; for the DSL a BOM and UTF-16LE, or a
// BOM and UTF-8.
std::string EncodeOutput(std::string utf8, UnicodeOutput output, DslEncoding dslEncoding);
// The same of a header and the body behind it, without joining them first.
std::string EncodeOutput(std::string_view header, std::string body, UnicodeOutput output,
                         DslEncoding dslEncoding);

}  // namespace dravik
