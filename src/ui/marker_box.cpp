#include "ui/marker_box.h"

#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <array>

#include "text/codepage.h"

namespace dravik {
namespace {

struct Mark {
    QChar mark;
    const char* stands;
};
// Windows-1251 has none of these arrows, so a mark is never a character of the marker.
const std::array<Mark, 4> kMarks = {{
    {QChar(0x21B5), "\r\n"},  // ↵
    {QChar(0x2190), "\r"},    // ←
    {QChar(0x2193), "\n"},    // ↓
    {QChar(0x2192), "\t"},    // →
}};

// The marks drawn in a colour of their own, apart from the marker's characters.
class MarkPainter : public QSyntaxHighlighter {
  public:
    MarkPainter(QTextDocument* document, const QColor& colour) : QSyntaxHighlighter(document) {
        m_format.setForeground(colour);
    }

  protected:
    void highlightBlock(const QString& text) override {
        for (qsizetype i = 0; i < text.size(); ++i)
            for (const Mark& m : kMarks)
                if (text[i] == m.mark) setFormat(static_cast<int>(i), 1, m_format);
    }

  private:
    QTextCharFormat m_format;
};

// Line ends and tabs of a text pasted or typed in, as their marks.
QString MarkControls(QString text) {
    text.replace("\r\n", QString(kMarks[0].mark));
    text.replace(QChar::ParagraphSeparator, kMarks[0].mark);
    text.replace(QChar::LineSeparator, kMarks[0].mark);
    text.replace('\r', kMarks[1].mark);
    text.replace('\n', kMarks[2].mark);
    text.replace('\t', kMarks[3].mark);
    return text;
}

}  // namespace

MarkerBox::MarkerBox(QWidget* parent) : BoxEdit(1, parent) {
    new MarkPainter(document(), QColor(0, 64, 192));
    connect(this, &BoxEdit::Changed, this, &MarkerBox::UpdateToolTip);
}

QString MarkerBox::Marked(const std::string& cp1251) {
    QString shown;
    size_t from = 0;
    for (size_t i = 0; i < cp1251.size(); ++i) {
        const char c = cp1251[i];
        if (c != '\r' && c != '\n' && c != '\t') continue;
        shown += QString::fromStdString(Cp1251ToUtf8(cp1251.substr(from, i - from)));
        const bool crlf = c == '\r' && i + 1 < cp1251.size() && cp1251[i + 1] == '\n';
        shown += crlf        ? kMarks[0].mark
                 : c == '\r' ? kMarks[1].mark
                 : c == '\n' ? kMarks[2].mark
                             : kMarks[3].mark;
        if (crlf) ++i;
        from = i + 1;
    }
    return shown + QString::fromStdString(Cp1251ToUtf8(cp1251.substr(from)));
}

std::string MarkerBox::Unmarked(const QString& marked) {
    // A line end that reached the editor as itself (a block of its own) is a CR LF.
    const QString text = MarkControls(marked);
    std::string out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        for (const Mark& m : kMarks) {
            if (text[i] != m.mark) continue;
            out += Utf8ToCp1251(text.mid(from, i - from).toStdString());
            out += m.stands;
            from = i + 1;
        }
    }
    return out + Utf8ToCp1251(text.mid(from).toStdString());
}

QString MarkerBox::Shown(const std::string& cp1251) const {
    return Marked(cp1251);
}

std::string MarkerBox::Exact(const QString& shown) const {
    return Unmarked(shown);
}

QString MarkerBox::LineEnd() const {
    return kMarks[0].mark;
}

void MarkerBox::SetCaption(const QString& caption) {
    m_caption = caption;
    UpdateToolTip();
}

// Plain text, never read as rich text: a marker is often a tag.
void MarkerBox::UpdateToolTip() {
    QString tip = m_caption;
    if (!Text().empty()) tip += (tip.isEmpty() ? "" : "\n") + Marked(Text());
    setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap));
}

QMimeData* MarkerBox::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    try {
        data->setText(
            QString::fromStdString(Cp1251ToUtf8(Unmarked(textCursor().selection().toPlainText()))));
    } catch (const EncodingError&) {
        data->setText(textCursor().selection().toPlainText());
    }
    return data;
}

bool MarkerBox::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void MarkerBox::insertFromMimeData(const QMimeData* source) {
    if (source->hasText()) insertPlainText(MarkControls(source->text()));
}

}  // namespace dravik
