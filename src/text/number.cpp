#include "text/number.h"

#include <charconv>
#include <cmath>
#include <string>

namespace dravik {
namespace {

class Cursor {
  public:
    explicit Cursor(std::string_view t) : text_(t) {}
    // The next character that counts, or 0 at the end.
    char Peek() {
        while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void Next() { ++pos_; }
    size_t Pos() const { return pos_; }
    void Seek(size_t p) { pos_ = p; }

  private:
    static bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    std::string_view text_;
    size_t pos_ = 0;
};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

double ReadNumber(std::string_view text) {
    Cursor cur(text);
    if (cur.Peek() == '&') {
        cur.Next();
        char kind = cur.Peek();
        int base = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
        if (base == 0) return 0;
        cur.Next();
        double value = 0;
        while (DigitValue(cur.Peek()) < base) {
            value = value * base + DigitValue(cur.Peek());
            cur.Next();
        }
        return value;
    }
    // Collect the digits of a decimal number without the skipped characters and let strtod
    // read them; this keeps rounding exact.
    std::string digits;
    char c = cur.Peek();
    if (c == '+' || c == '-') {
        digits.push_back(c);
        cur.Next();
    }
    bool any = false;
    while ((c = cur.Peek()) >= '0' && c <= '9') {
        digits.push_back(c);
        cur.Next();
        any = true;
    }
    if (cur.Peek() == '.') {
        digits.push_back('.');
        cur.Next();
        while ((c = cur.Peek()) >= '0' && c <= '9') {
            digits.push_back(c);
            cur.Next();
            any = true;
        }
    }
    if (!any) return 0;
    c = cur.Peek();
    if (c == 'E' || c == 'e') {
        size_t mark = cur.Pos();
        std::string exp = "e";
        cur.Next();
        c = cur.Peek();
        if (c == '+' || c == '-') {
            exp.push_back(c);
            cur.Next();
        }
        bool expDigits = false;
        while ((c = cur.Peek()) >= '0' && c <= '9') {
            exp.push_back(c);
            cur.Next();
            expDigits = true;
        }
        if (expDigits)
            digits += exp;
        else
            cur.Seek(mark);
    }
    // from_chars, unlike strtod, does not follow the locale's decimal point.
    const char* begin = digits.data() + (digits[0] == '+' ? 1 : 0);
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, digits.data() + digits.size(), v);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Far too large or far too small: only the sign and the magnitude class matter.
        bool tiny = digits.find("e-") != std::string::npos;
        if (tiny) return 0;
        return digits[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return v;
}

}  // namespace dravik
