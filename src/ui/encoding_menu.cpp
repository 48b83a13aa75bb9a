/*
 * Builds the strip's right-click menu from a fixed table and moves its check mark to the encoding
 * in use. Each table string serves twice: its action passes it to `reload`, and MarkEncoding
 * compares it, as the action's data, with the name MenuName derives. The two spellings must
 * therefore agree exactly.
 */
#include "ui/encoding_menu.h"

#include <QAction>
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

// The menu's name of an encoding: the one ToProgramText takes.
QString MenuName(const Encoding& e) {
    switch (e.kind) {
        case EncodingKind::Cp1251:
            return "windows-1251";
        case EncodingKind::Utf8:
            return "utf-8";
        case EncodingKind::Utf16LE:
            return "utf-16le";
        case EncodingKind::Utf16BE:
            return "utf-16be";
        case EncodingKind::CodePage:
            break;
    }
    // Lower case because the comparison is case-sensitive: "KOI8-R" becomes "koi8-r" and finds its
    // entry.
    return QString::fromStdString(e.name).toLower();
}

}  // namespace

void MarkEncoding(QMenu* menu, const Encoding& encoding) {
    const QString name = MenuName(encoding);
    // The actions share no exclusive group, so each mark is set or cleared here; a click has
    // already toggled its own entry.
    for (QAction* a : menu->actions())
        if (a->isCheckable()) a->setChecked(a->data().toString() == name);
}

QMenu* AddEncodingMenu(QWidget* strip, std::function<void(const std::string&)> reload) {
    auto* menu = new QMenu("Кодировка", strip);
    menu->setObjectName("encodingMenu");
    for (const Choice& c : kChoices) {
        const std::string encoding = c.encoding;
        QAction* a = menu->addAction(QString::fromUtf8(c.text), strip,
                                     [reload, encoding] { reload(encoding); });
        a->setData(QString::fromUtf8(c.encoding));
        // The entry with "" stays uncheckable, so MarkEncoding passes over it.
        a->setCheckable(!encoding.empty());  // reading by the file is no encoding of its own
    }
    strip->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(strip, &QWidget::customContextMenuRequested, menu,
                     [menu] { menu->popup(QCursor::pos()); });
    return menu;
}

}  // namespace dravik
