// Windows-1251, the one-byte code page of every text the program reads and writes.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/program_message.h"

namespace dravik {

// A character that the code page cannot hold, met at the edge where Unicode text comes in.
class EncodingError : public ProgramMessage {
  public:
    EncodingError(const std::string& what, char32_t codePoint)
        : ProgramMessage(what), codePoint_(codePoint) {}
    char32_t CodePoint() const { return codePoint_; }

  private:
    char32_t codePoint_;
};

char32_t Cp1251ToUnicode(unsigned char byte);
// -1 when the code page has no such character.
int UnicodeToCp1251(char32_t codePoint);

// Appends `codePoint` as its Windows-1251 byte, or as the reference &#N; (N its decimal code
// point) when the code page lacks it.
void AppendCp1251(std::string& out, char32_t codePoint);

std::string Cp1251ToUtf8(std::string_view text);
// Writes the character as UTF-8 at `w` (room for four bytes) and returns how many bytes it took.
size_t PutUtf8(char* w, char32_t codePoint);
// Appends the character as UTF-8 (one to four bytes).
void AppendUtf8(std::string& out, char32_t codePoint);

// The program's one UTF-8 decoder. Well-formed means the shortest form of a code point up to
// U+10FFFF that is not a surrogate; an overlong form (C0 80 for NUL), a surrogate (ED A0 80), a
// code point past U+10FFFF (F4 90 80 80), a sequence cut short and a byte that begins no
// character are all malformed.
enum class Utf8Mode {
    Strict,   // a malformed sequence is an EncodingError
    Lenient,  // a byte that begins no well-formed character stands for itself: file names
              // written in Windows-1251 keep their bytes
};

struct Utf8Char {
    char32_t codePoint = 0;  // the character, or the byte itself when `raw`
    bool raw = false;        // Lenient only: a byte that begins no well-formed character
};

// The character at `at` of `utf8`; `at` moves past it (past one byte when it is raw). Strict
// throws EncodingError for a malformed sequence. `at` must be before the end.
Utf8Char NextUtf8(std::string_view utf8, size_t& at, Utf8Mode mode);

// Strict: throws EncodingError for malformed UTF-8 and for characters outside the code page.
std::string Utf8ToCp1251(std::string_view utf8);
// Lenient, for file names: a character the code page lacks as &#N; and a byte that is not
// UTF-8 kept as it is (it is taken to be Windows-1251 already).
std::string Utf8NameToCp1251(std::string_view utf8);

}  // namespace dravik
