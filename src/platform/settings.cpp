/*
 * Keeps string settings in a per-user INI file, opening a new QSettings for each call.
 */
#include "platform/settings.h"

#include <QSettings>
#include <cmath>

#include "text/number.h"

namespace dravik {
namespace {

QSettings Store() {
    // QSettings cannot be copied, so it has to be returned as a temporary, built directly in the
    // caller.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK");
}

}  // namespace

QString Settings::Read(const QString& section, const QString& key, const QString& fallback) {
    QSettings s = Store();
    return s.value(section + "/" + key, fallback).toString();
}

void Settings::Write(const QString& section, const QString& key, const QString& value) {
    QSettings s = Store();
    s.setValue(section + "/" + key, value);
    s.sync();
}

QString Settings::FilePath() {
    return Store().fileName();
}

int16_t Settings::PopupButton() {
    double v = std::nearbyint(ReadNumber(Read("Vorn", "Button", "1").toStdString()));
    // The range is checked while v is still a double, because casting a value outside int16_t is
    // undefined. Halves round to even, so 0.5 becomes 0 and gives 1.
    if (v == 0 || v < INT16_MIN || v > INT16_MAX) return 1;
    return static_cast<int16_t>(v);
}

}  // namespace dravik
