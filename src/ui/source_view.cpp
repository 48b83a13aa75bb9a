#include "ui/source_view.h"

#include <Qsci/qscilexerhtml.h>

#include <QFontDatabase>

#include "text/codepage.h"

namespace dravik {

SourceView::SourceView(QWidget* parent, bool readOnly) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(QsciScintilla::EolWindows);
    setWrapMode(QsciScintilla::WrapWord);
    setMarginWidth(1, 0);
    auto* lexer = new QsciLexerHTML(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    setLexer(lexer);
    setReadOnly(readOnly);
    setContextMenuPolicy(Qt::NoContextMenu);  // the window offers its own popup menu
    SetBackground(palette().color(QPalette::Base));
    // The editor keeps the characters before each line, so that a position is found from its
    // line instead of by counting from the start of the text.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
}

void SourceView::SetText(const std::string& cp1251) {
    const std::string utf8 = Cp1251ToUtf8(cp1251);
    const bool ro = isReadOnly();
    setReadOnly(false);
    // SCI_ADDTEXT keeps NUL bytes, which setText would cut. Text added while the word wrap is
    // on is laid out whole before the call returns (half a second for a piece); added with the
    // wrap off, it is wrapped afterwards, while the window is idle, from the lines on screen on.
    // The undo buffer would keep a copy of the old text and of the new one, only to be emptied:
    // neither is collected.
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_SETWRAPMODE, wrap);
    setReadOnly(ro);
    SetSelStart(0);
}

std::string SourceView::Text() const {
    long len = SendScintilla(SCI_GETLENGTH);
    auto* ptr = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return Utf8ToCp1251(std::string_view(ptr, static_cast<size_t>(len)));
}

// Scintilla counts the characters before each line (a Windows-1251 character is one code point);
// only the part of the line before the position is walked.
size_t SourceView::CharsBefore(long bytePos) const {
    const long line = SendScintilla(SCI_LINEFROMPOSITION, bytePos);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    auto* ptr = reinterpret_cast<const unsigned char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    size_t chars = static_cast<size_t>(
        SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF32));
    for (long i = lineStart; i < bytePos; ++i) chars += (ptr[i] & 0xC0) != 0x80;
    return chars;
}

long SourceView::BytePosOf(size_t chars) const {
    const long len = SendScintilla(SCI_GETLENGTH);
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(chars),
                                    SC_LINECHARACTERINDEX_UTF32);
    size_t seen = static_cast<size_t>(
        SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF32));
    auto* ptr = reinterpret_cast<const unsigned char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    long i = SendScintilla(SCI_POSITIONFROMLINE, line);
    for (; i < len; ++i) {
        if ((ptr[i] & 0xC0) != 0x80) {
            if (seen == chars) return i;
            ++seen;
        }
    }
    return len;
}

size_t SourceView::Length() const {
    return CharsBefore(SendScintilla(SCI_GETLENGTH));
}

size_t SourceView::SelStart() const {
    return CharsBefore(SendScintilla(SCI_GETSELECTIONSTART));
}

size_t SourceView::SelLength() const {
    long a = SendScintilla(SCI_GETSELECTIONSTART);
    long b = SendScintilla(SCI_GETSELECTIONEND);
    return CharsBefore(b) - CharsBefore(a);
}

void SourceView::SetSelStart(size_t start) {
    long pos = BytePosOf(start);
    SendScintilla(SCI_SETSEL, pos, pos);
}

void SourceView::SetSelLength(size_t length) {
    long a = SendScintilla(SCI_GETSELECTIONSTART);
    long b = BytePosOf(CharsBefore(a) + length);
    SendScintilla(SCI_SETSEL, a, b);
}

std::string SourceView::SelectedText() const {
    long a = SendScintilla(SCI_GETSELECTIONSTART);
    long b = SendScintilla(SCI_GETSELECTIONEND);
    auto* ptr = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return Utf8ToCp1251(std::string_view(ptr + a, static_cast<size_t>(b - a)));
}

void SourceView::ReplaceSelection(const std::string& cp1251) {
    const std::string utf8 = Cp1251ToUtf8(cp1251);
    const bool ro = isReadOnly();
    setReadOnly(false);
    // SCI_REPLACESEL stops at a NUL; the target replace takes a length.
    long a = SendScintilla(SCI_GETSELECTIONSTART);
    long b = SendScintilla(SCI_GETSELECTIONEND);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, a, b);
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.data());
    SendScintilla(SCI_ENDUNDOACTION);
    long caret = a + static_cast<long>(utf8.size());
    SendScintilla(SCI_SETSEL, caret, caret);
    setReadOnly(ro);
}

void SourceView::SetBackground(const QColor& color) {
    m_background = color;
    setPaper(color);
    if (lexer()) lexer()->setPaper(color);
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, color);
}

}  // namespace dravik
