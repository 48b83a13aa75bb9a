// The status line's text at rest, which names the mouse button that opens the context menu.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// The status line at rest, for popup mouse button `n` (UTF-8): " 1: Контекстное меню по ЛЕВОЙ
// кнопке". It reads back as the number `n`.
std::string StatusText(int16_t n);

}  // namespace dravik
