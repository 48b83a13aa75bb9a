#include "ui/box_edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>

#include "text/codepage.h"
#include "text/compare.h"

namespace dravik {

BoxEdit::BoxEdit(int lines, QWidget* parent) : QPlainTextEdit(parent), m_lines(lines) {
    setLineWrapMode(lines > 1 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(lines > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    const int line = QFontMetrics(font()).lineSpacing();
    setFixedHeight(line * lines + 2 * frameWidth() +
                   2 * static_cast<int>(document()->documentMargin()));
    // A disabled box looks disabled: the window's grey in place of the white of a box to type in.
    QPalette p = palette();
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Disabled, QPalette::Window));
    setPalette(p);
    // The box keeps its own steps back: the editor's would end at each text the program puts in.
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &BoxEdit::OnEdited);
}

// Every line end a LF, as the editor gives the text back.
QString BoxEdit::Shown(const std::string& cp1251) const {
    std::string t = ReplaceAll(cp1251, "\r\n", "\n");
    ReplaceAllInPlace(t, "\r", "\n");
    return QString::fromStdString(Cp1251ToUtf8(t));
}

std::string BoxEdit::Exact(const QString& shown) const {
    QString t = shown;
    t.replace(QChar::LineSeparator, '\n').replace(QChar::ParagraphSeparator, '\n');
    return ReplaceAll(Utf8ToCp1251(t.toStdString()), "\n", "\r\n");
}

QString BoxEdit::LineEnd() const {
    return m_lines > 1 ? QString("\n") : QString();
}

void BoxEdit::Remember(const std::string& previous) {
    if (!m_earlier.empty() && m_earlier.back() == previous) return;
    m_earlier.push_back(previous);
    if (m_earlier.size() > kUndoSteps) m_earlier.erase(m_earlier.begin());
}

bool BoxEdit::Undo() {
    m_typing = false;
    while (!m_earlier.empty() && m_earlier.back() == m_exact) m_earlier.pop_back();
    if (m_earlier.empty()) return false;
    m_exact = std::move(m_earlier.back());
    m_earlier.pop_back();
    Reshow(static_cast<int>(Shown(m_exact).size()));
    emit Changed();
    return true;
}

void BoxEdit::SetText(const std::string& cp1251) {
    if (cp1251 != m_exact) Remember(m_exact);
    m_typing = false;
    m_exact = cp1251;
    m_setting = true;
    setPlainText(Shown(cp1251));
    m_setting = false;
    emit Changed();
}

void BoxEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo)) {
        event->accept();
        if (!isReadOnly() && !Undo()) QApplication::beep();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ControlModifier) {
        if (!LineEnd().isEmpty() && !isReadOnly()) insertPlainText(LineEnd());
        return;
    }
    PressDefaultButton();
}

// A plain window has no default-button handling of its own, as a dialog has.
void BoxEdit::PressDefaultButton() {
    for (QPushButton* b : window()->findChildren<QPushButton*>()) {
        if (b->isDefault() && b->isEnabled() && b->isVisible()) {
            b->click();
            return;
        }
    }
}

void BoxEdit::Reshow(int position) {
    m_setting = true;
    setPlainText(Shown(m_exact));
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(position, 0, static_cast<int>(toPlainText().size())));
    setTextCursor(c);
    m_setting = false;
}

void BoxEdit::OnEdited() {
    if (m_setting) return;
    const QString shown = toPlainText();
    if (shown == Shown(m_exact)) {
        emit Changed();
        return;
    }
    try {
        std::string typed = Exact(shown);
        if (!m_typing && typed != m_exact) Remember(m_exact);
        m_typing = true;
        m_exact = std::move(typed);
    } catch (const EncodingError&) {
        // A character the code page lacks is not taken.
        QApplication::beep();
        Reshow(textCursor().position());
        return;
    }
    // A line end or tab that came in as itself is shown as the box shows it.
    if (Shown(m_exact) != shown) Reshow(textCursor().position());
    emit Changed();
}

}  // namespace dravik
