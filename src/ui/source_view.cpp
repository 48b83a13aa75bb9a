#include "ui/source_view.h"

#include <Qsci/qscilexerhtml.h>

#include <QAccessible>
#include <QChildEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text/codepage.h"

namespace dravik {
namespace {

// The editor holds UTF-8. The piece goes in and comes out at every switch, so both ways are
// done through tables made once from the code page's own mapping: eight ASCII bytes at a time,
// a character of two or three bytes looked up. What the tables do not cover (a character the code
// page lacks, UTF-8 that is not well-formed) goes to the strict conversion, which throws.

bool AllAscii(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ull) == 0;
}

// Room for the UTF-8 of `chars` characters of the code page: three bytes at most each, and the
// four a character is copied with.
size_t EditorRoom(size_t chars) {
    return chars * 3 + 4;
}

struct Utf8Of {
    char bytes[4];
    size_t size;
};

const std::array<Utf8Of, 256>& Utf8Table() {
    static const auto kTable = [] {
        std::array<Utf8Of, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b].size = PutUtf8(t[b].bytes, Cp1251ToUnicode(static_cast<unsigned char>(b)));
        return t;
    }();
    return kTable;
}

size_t Utf8Size(unsigned char b) {
    return Utf8Table()[b].size;
}

// Writes the UTF-8 of `cp1251` at `w`, which has EditorRoom(cp1251.size()) bytes; returns the end.
// One pass: every character is copied as four bytes from its table entry, of which the next
// character writes over what is not its own.
char* PutEditorText(std::string_view cp1251, char* w) {
    const std::array<Utf8Of, 256>& kTable = Utf8Table();
    const char* in = cp1251.data();
    const size_t n = cp1251.size();
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n && AllAscii(in + i)) {
            std::memcpy(w, in + i, 8);
            w += 8;
            i += 8;
            continue;
        }
        const Utf8Of& c = kTable[static_cast<unsigned char>(in[i++])];
        std::memcpy(w, c.bytes, 4);
        w += c.size;
    }
    return w;
}

// The UTF-8 of `cp1251` in a string of its own size (and the three bytes PutEditorText may write
// past the last character, not kept): for a replacement, and for a text too large for the view's
// kept room.
std::string ToEditor(std::string_view cp1251) {
    size_t size = 0;
    for (char c : cp1251) size += Utf8Size(static_cast<unsigned char>(c));
    std::string out(size + 3, '\0');
    PutEditorText(cp1251, out.data());
    out.resize(size);
    return out;
}

std::string FromEditor(std::string_view utf8) {
    // The code page's byte of every character below U+2200; 0 where it has none.
    static const auto kBytes = [] {
        std::array<unsigned char, 0x2200> t{};
        for (char32_t c = 0x80; c < 0x2200; ++c)
            if (int b = UnicodeToCp1251(c); b > 0) t[c] = static_cast<unsigned char>(b);
        return t;
    }();
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    std::string out(n, '\0');
    char* w = out.data();
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n && AllAscii(utf8.data() + i)) {
            std::memcpy(w, in + i, 8);
            w += 8;
            i += 8;
            continue;
        }
        const unsigned char b = in[i];
        char32_t c = 0;
        if (b < 0x80) {
            *w++ = static_cast<char>(b);
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
            c = (char32_t(b & 0x1F) << 6) | (in[i + 1] & 0x3F);
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 &&
                   (in[i + 2] & 0xC0) == 0x80) {
            c = (char32_t(b & 0x0F) << 12) | (char32_t(in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            if (c < 0x800) return Utf8ToCp1251(utf8);  // overlong
            i += 3;
        }
        if (c == 0 || c >= kBytes.size() || kBytes[c] == 0) return Utf8ToCp1251(utf8);
        *w++ = static_cast<char>(kBytes[c]);
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

// Notes the objects the editor's inner part makes while it lives (it makes its idle timer the
// first time it has idle work, inside one of the view's calls): that part is no child of the
// view, so its timers are found only so.
class EditorChildren : public QObject {
  public:
    explicit EditorChildren(std::vector<QPointer<QObject>>& into) : m_into(into) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EditorChildren() override { QCoreApplication::instance()->removeEventFilter(this); }
    EditorChildren(const EditorChildren&) = delete;
    EditorChildren& operator=(const EditorChildren&) = delete;
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded &&
            std::strcmp(receiver->metaObject()->className(), "QsciScintillaQt") == 0)
            m_into.emplace_back(static_cast<QChildEvent*>(event)->child());
        return false;
    }

  private:
    std::vector<QPointer<QObject>>& m_into;
};

}  // namespace

SourceView::SourceView(QWidget* parent, bool readOnly) : QsciScintilla(parent) {
    const EditorChildren editorChildren(m_editorTimers);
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
    connect(this, &QsciScintilla::textChanged, this, [this] { ++m_revision; });
    m_layoutWait.setSingleShot(true);
    m_layoutWait.setInterval(kLayoutWaitMs);
    connect(&m_layoutWait, &QTimer::timeout, this, &SourceView::ResumeIdleLayout);
}

// The editor does its idle work on a timer of no interval that runs while there is work left:
// each round of the window's events then lays out a slice of the text below the screen (10 ms or
// more: a slice is at least a screen and fifty lines). A piece of 524,288 characters is some
// 170 ms of such slices, spent again at every switch, on pieces the user may leave at once; until
// the text has been kept a while the timers are stopped, and the lines on screen are laid out by
// the paint itself. The scroll bar counts a line not yet laid out as one line meanwhile, as it
// does while the slices run.
void SourceView::HoldIdleLayout() {
    for (const QPointer<QObject>& object : m_editorTimers) {
        auto* timer = qobject_cast<QTimer*>(object.data());
        if (!timer || !timer->isActive() || timer->interval() != 0 || timer->isSingleShot())
            continue;
        timer->stop();
        if (std::find(m_heldIdle.begin(), m_heldIdle.end(), timer) == m_heldIdle.end())
            m_heldIdle.emplace_back(timer);
    }
    m_layoutWait.start();
}

void SourceView::SetWrap(long mode) {
    const EditorChildren editorChildren(m_editorTimers);
    SendScintilla(SCI_SETWRAPMODE, mode);
}

void SourceView::ResumeIdleLayout() {
    m_layoutWait.stop();
    for (const QPointer<QTimer>& timer : std::exchange(m_heldIdle, {}))
        if (timer) timer->start();
}

void SourceView::PrepareDocument() {
    setUtf8(true);
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
    setLexer(lexer());
    SetBackground(m_background);
}

bool SourceView::Edited() const {
    return SendScintilla(SCI_GETMODIFY) != 0;
}

QsciDocument SourceView::SetAside() {
    QsciDocument kept = document();
    const bool ro = isReadOnly();
    setDocument(QsciDocument());
    PrepareDocument();
    setReadOnly(ro);
    ++m_revision;
    return kept;
}

void SourceView::PutBack(const QsciDocument& kept) {
    setDocument(kept);
    // A document taken off its last editor is held by a reference of its own, which the editor
    // does not give back when it shows the document again: given back here, the document goes
    // with its editor (or with its next setting aside) instead of living on to the end.
    SendScintilla(SCI_RELEASEDOCUMENT, 0, SendScintillaPtrResult(SCI_GETDOCPOINTER));
    PrepareDocument();
    ++m_revision;
}

void SourceView::SetText(const std::string& cp1251) {
    // The UTF-8 is written into room the view keeps for texts up to a few pieces, so that a switch
    // neither allocates it nor fills it first.
    // A larger text (a whole file in the merge window's preview) is converted to a string of its
    // own size, as before.
    std::string large;
    std::string_view utf8;
    if (EditorRoom(cp1251.size()) <= kKeptRoom) {
        if (m_editorText.size() < EditorRoom(cp1251.size()))
            m_editorText.resize(EditorRoom(cp1251.size()));
        utf8 = std::string_view(
            m_editorText.data(),
            static_cast<size_t>(PutEditorText(cp1251, m_editorText.data()) - m_editorText.data()));
    } else {
        large = ToEditor(cp1251);
        utf8 = large;
    }
    const bool ro = isReadOnly();
    setReadOnly(false);
    // SCI_ADDTEXT keeps NUL bytes, which setText would cut. Text added while the word wrap is
    // on is laid out whole before the call returns (half a second for a piece); added with the
    // wrap off, it is wrapped afterwards, while the window is idle, from the lines on screen on.
    // The undo buffer would keep a copy of the old text and of the new one, only to be emptied:
    // neither is collected. The characters before each line are counted once over the new text
    // rather than line by line as it goes in (2.5 ms less for a piece).
    const long wrap = m_wrapAtPaint >= 0 ? m_wrapAtPaint : SendScintilla(SCI_GETWRAPMODE);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_RELEASELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
    // The editor tells the widget of the removal and of the insert with a copy of the text (more
    // than half of the insert's time). Unless assistive technology is listening, for which the
    // widget passes those on, the text is replaced without them and the view tells of the change
    // once.
    const bool quiet = !QAccessible::isActive();
    const long notices = SendScintilla(SCI_GETMODEVENTMASK);
    if (quiet) SendScintilla(SCI_SETMODEVENTMASK, 0L);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    if (quiet) {
        SendScintilla(SCI_SETMODEVENTMASK, notices);
        emit textChanged();
    }
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_SETSAVEPOINT);  // Edited() counts from this text on
    // A view not shown yet (the load fills it before the window first shows) turns the wrap on
    // at its first paint, which then wraps the lines on screen only. Turned on here, the editor's
    // wrapping of the rest while idle came first, and its first slice, before the editor has
    // timed one, took some 40 ms.
    m_wrapAtPaint = isVisible() ? -1 : wrap;
    if (m_wrapAtPaint < 0) SetWrap(wrap);
    setReadOnly(ro);
    SetSelStart(0);
    HoldIdleLayout();
}

void SourceView::paintEvent(QPaintEvent* event) {
    if (m_wrapAtPaint >= 0) {
        SetWrap(std::exchange(m_wrapAtPaint, -1));
        HoldIdleLayout();
    }
    QsciScintilla::paintEvent(event);
}

std::string SourceView::Text() const {
    long len = SendScintilla(SCI_GETLENGTH);
    auto* ptr = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return FromEditor(std::string_view(ptr, static_cast<size_t>(len)));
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
    return FromEditor(std::string_view(ptr + a, static_cast<size_t>(b - a)));
}

void SourceView::ReplaceSelection(const std::string& cp1251) {
    const std::string utf8 = ToEditor(cp1251);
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
