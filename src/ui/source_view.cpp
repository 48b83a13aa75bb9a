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
}

void SourceView::SetText(const std::string& cp1251) {
    const std::string utf8 = Cp1251ToUtf8(cp1251);
    const bool ro = isReadOnly();
    setReadOnly(false);
    // SCI_ADDTEXT keeps NUL bytes, which setText would cut.
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setReadOnly(ro);
    SetSelStart(0);
}

std::string SourceView::Text() const {
    long len = SendScintilla(SCI_GETLENGTH);
    auto* ptr = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return Utf8ToCp1251(std::string_view(ptr, static_cast<size_t>(len)));
}

size_t SourceView::CharsBefore(long bytePos) const {
    auto* ptr = reinterpret_cast<const unsigned char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    size_t chars = 0;
    for (long i = 0; i < bytePos; ++i) chars += (ptr[i] & 0xC0) != 0x80;
    return chars;
}

long SourceView::BytePosOf(size_t chars) const {
    long len = SendScintilla(SCI_GETLENGTH);
    auto* ptr = reinterpret_cast<const unsigned char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    long i = 0;
    for (size_t seen = 0; i < len; ++i) {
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
    background_ = color;
    setPaper(color);
    if (lexer()) lexer()->setPaper(color);
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, color);
}

}  // namespace dravik
