// The program's settings under the application key NRK, in an INI file in the user's
// configuration folder that another program can write before it starts this one.
#pragma once

#include <QString>
#include <cstdint>

namespace dravik {

class Settings {
  public:
    static QString Read(const QString& section, const QString& key, const QString& fallback);
    static void Write(const QString& section, const QString& key, const QString& value);
    static QString FilePath();

    // Vorn/Button read as the popup button's 16-bit number; text that is no number in range
    // reads as 1, the default.
    static int16_t PopupButton();
};

}  // namespace dravik
