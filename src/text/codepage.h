// Windows-1251, the one-byte code page of every text the program reads and writes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dravik {

// A character that the code page cannot hold, met at the edge where Unicode text comes in.
class EncodingError : public std::runtime_error {
  public:
    EncodingError(const std::string& what, char32_t codePoint)
        : std::runtime_error(what), codePoint_(codePoint) {}
    char32_t CodePoint() const { return codePoint_; }

  private:
    char32_t codePoint_;
};

char32_t Cp1251ToUnicode(unsigned char byte);
// -1 when the code page has no such character.
int UnicodeToCp1251(char32_t codePoint);

std::string Cp1251ToUtf8(std::string_view text);
// Throws EncodingError for malformed UTF-8 and for characters outside the code page.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace dravik
