/*
 * Shows a text file decoded from Windows-1251 in a read-only window of its own. Show reads and
 * decodes the whole file before it makes the window, so a failed read leaves nothing on screen.
 */
#include "ui/text_window.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "text/codepage.h"
#include "workspace/file_store.h"

namespace dravik {

TextWindow::TextWindow(QWidget* owner, const QString& title, const QString& text)
    : QWidget(owner, Qt::Window) {
    // Show hands out no pointer to the window, so closing it, by Escape or by its frame, has to
    // free it as well.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    if (owner) setWindowIcon(owner->windowIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("helpText");
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(text);
    layout->addWidget(m_text);
    const QFontMetrics fm(m_text->font());
    // Measured in the font set above, so the font must come first: 82 characters and 40 pixels
    // wide, 30 lines high.
    resize(fm.horizontalAdvance(QString(82, 'x')) + 40, fm.lineSpacing() * 30);
}

bool TextWindow::Show(QWidget* owner, const QString& path) {
    QString text;
    try {
        text = QString::fromStdString(Cp1251ToUtf8(ReadText(path.toStdString())));
    } catch (const std::exception&) {
        return false;
    }
    auto* w = new TextWindow(owner, "Справка - " + QFileInfo(path).fileName(), text);
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

void TextWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace dravik
