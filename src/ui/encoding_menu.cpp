/*
 * Builds the strip's menu from a fixed table, where each row pairs a caption with the encoding
 * name handed to the callback.
 */
#include "ui/encoding_menu.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace dravik {
namespace {

struct Choice {
    const char* text;
    const char* encoding;
};
constexpr Choice kChoices[] = {
    {"Перечитать: кодировка по файлу", ""}, {"Перечитать в Windows-1251", "windows-1251"},
    {"Перечитать в UTF-8", "utf-8"},        {"Перечитать в UTF-16LE", "utf-16le"},
    {"Перечитать в UTF-16BE", "utf-16be"},  {"Перечитать в KOI8-R", "koi8-r"},
    {"Перечитать в CP866", "cp866"},
};

}  // namespace

QMenu* AddEncodingMenu(QWidget* strip, std::function<void(const std::string&)> reload) {
    auto* menu = new QMenu("Кодировка", strip);
    menu->setObjectName("encodingMenu");
    for (const Choice& c : kChoices) {
        const std::string encoding = c.encoding;
        // The action outlives this loop, so it holds its own copies of the callback and the name.
        // With `strip` as context, the connection ends when the strip is destroyed.
        menu->addAction(QString::fromUtf8(c.text), strip, [reload, encoding] { reload(encoding); });
    }
    strip->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(strip, &QWidget::customContextMenuRequested, menu,
                     [menu] { menu->popup(QCursor::pos()); });
    return menu;
}

}  // namespace dravik
