#include "ui/box_edit.h"

#include <QApplication>
#include <QFontMetrics>

#include "text/codepage.h"
#include "text/compare.h"

namespace dravik {
namespace {

// The text as the editor gives it back: every line end a LF.
QString Shown(const std::string& cp1251) {
    std::string t = ReplaceAll(cp1251, "\r\n", "\n");
    ReplaceAllInPlace(t, "\r", "\n");
    return QString::fromStdString(Cp1251ToUtf8(t));
}

}  // namespace

BoxEdit::BoxEdit(int lines, QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(lines > 1 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(lines > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    const int line = QFontMetrics(font()).lineSpacing();
    setFixedHeight(line * lines + 2 * frameWidth() +
                   2 * static_cast<int>(document()->documentMargin()));
    connect(this, &QPlainTextEdit::textChanged, this, &BoxEdit::OnEdited);
}

void BoxEdit::SetText(const std::string& cp1251) {
    m_exact = cp1251;
    m_setting = true;
    setPlainText(Shown(cp1251));
    m_setting = false;
    emit Changed();
}

void BoxEdit::OnEdited() {
    if (m_setting) return;
    const QString shown = toPlainText();
    if (shown != Shown(m_exact)) {
        try {
            std::string t = Utf8ToCp1251(shown.toStdString());
            m_exact = ReplaceAll(t, "\n", "\r\n");
        } catch (const EncodingError&) {
            // A character the code page lacks is not taken.
            QApplication::beep();
            m_setting = true;
            QTextCursor c = textCursor();
            int pos = c.position();
            setPlainText(Shown(m_exact));
            c = textCursor();
            c.setPosition(std::min(pos, static_cast<int>(toPlainText().size())));
            setTextCursor(c);
            m_setting = false;
            return;
        }
    }
    emit Changed();
}

}  // namespace dravik
