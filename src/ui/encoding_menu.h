// The caption strip's popup menu: the source read again in an encoding the user names.
#pragma once

#include <functional>
#include <string>

#include "text/encoding.h"

class QMenu;
class QWidget;

namespace dravik {

// A right click on `strip` opens the menu (object name "encodingMenu"); each entry calls
// `reload` with an encoding name for ToProgramText, "" for the one the file shows.
QMenu* AddEncodingMenu(QWidget* strip, std::function<void(const std::string&)> reload);
// Marks the entry of the encoding the source was read in (none for one the menu does not name).
void MarkEncoding(QMenu* menu, const Encoding& encoding);

}  // namespace dravik
