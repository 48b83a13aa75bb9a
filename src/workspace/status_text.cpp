/*
 * Builds the resting status line: `n` picks the word stem of the button and leads the text, so 2
 * gives " 2: " and "ПРАВОЙ".
 */
#include "workspace/status_text.h"

namespace dravik {

std::string StatusText(int16_t n) {
    const char* part = n == 1 ? "ЛЕ" : n == 2 ? "ПРА" : "";
    std::string number = std::to_string(n);
    if (n >= 0) number = " " + number;
    return number + ": Контекстное меню по " + part + "ВОЙ кнопке";
}

}  // namespace dravik
