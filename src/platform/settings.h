// The program's settings under the application key NRK, in an INI file in the user's
// configuration folder that another program can write before it starts this one.
#pragma once

#include <QString>
#include <cstdint>

namespace dravik {

class Settings {
  public:
    static QString Read(const QString& section, const QString& key, const QString& fallback);
    // Writes nothing where the settings are not the user's to keep (see NotKept).
    static void Write(const QString& section, const QString& key, const QString& value);
    static QString FilePath();
    // Why the settings cannot be kept in FilePath(), or "" when they can: the file, or the
    // folder it would be made in, is another user's, as when root runs the program with another
    // user's HOME. Nothing is then made there, neither the file nor its folders.
    static QString NotKept();

    // Vorn/Button read as the popup button's 16-bit number; text that is no number in range
    // reads as 1, the default.
    static int16_t PopupButton();
};

}  // namespace dravik
