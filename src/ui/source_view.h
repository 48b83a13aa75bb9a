// The source view: an editor that shows a Windows-1251 text with its markup coloured and gives
// back exactly what it was given until the user edits. Positions are offsets in the
// Windows-1251 text, where a CR LF counts 2.
#pragma once

#include <Qsci/qscidocument.h>
#include <Qsci/qsciscintilla.h>

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "replace/replace_view.h"

namespace dravik {

class SourceView : public QsciScintilla {
    Q_OBJECT
  public:
    explicit SourceView(QWidget* parent = nullptr, bool readOnly = false);

    void SetText(const std::string& cp1251);
    // Throws EncodingError when the user typed or pasted a character the code page lacks.
    std::string Text() const;
    bool IsEmpty() const { return length() == 0; }
    size_t Length() const;  // in characters

    size_t SelStart() const;
    size_t SelLength() const;
    // Leaves nothing selected, the caret at `start`.
    void SetSelStart(size_t start);
    // Selects `length` characters from the selection start.
    void SetSelLength(size_t length);
    std::string SelectedText() const;
    // The selection replaced as one undo step; the caret after the new text, nothing selected.
    void ReplaceSelection(const std::string& cp1251);

    void SetBackground(const QColor& color);

    // Counts the changes of the text: SetText, an edit, an undo or redo. The same number means
    // the same text as when it was read.
    uint64_t Revision() const { return m_revision; }

    // The text differs from what the last SetText gave: an edit that no undo took back.
    bool Edited() const;

    // The text with its undo history and its edits, taken out of the view whole, to be put
    // back by PutBack; the view goes on with an empty text of its own.
    QsciDocument SetAside();
    // Puts back what SetAside took, as it was: Ctrl+Z then undoes the edits made before.
    void PutBack(const QsciDocument& kept);

    // How long a text given by SetText waits before the editor lays out, while the window is
    // idle, the lines below the screen (those on screen are laid out at the next paint): longer
    // than a key's repeat and a double click, so that a walk through the pieces lays out none of
    // the pieces it passes.
    static constexpr int kLayoutWaitMs = 200;
    // The layout of the lines below the screen waits (after SetText, until kLayoutWaitMs).
    bool LayoutWaits() const { return m_layoutWait.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // What the editor keeps per text rather than per view: its code page, the count of the
    // characters before each line, and its colouring by the lexer.
    void PrepareDocument();
    // Characters before a UTF-8 byte position of the document, and back.
    size_t CharsBefore(long bytePos) const;
    long BytePosOf(size_t chars) const;
    // Holds back the editor's work while the window is idle (its wrapping of the lines below the
    // screen, and their colouring) for kLayoutWaitMs, and lets it go on afterwards.
    void HoldIdleLayout();
    void ResumeIdleLayout();
    // Sets the editor's word wrap, noting the timer it may make for the wrapping while idle.
    void SetWrap(long mode);
    QColor m_background;
    uint64_t m_revision = 0;
    // The word wrap a text given while the view was hidden waits with, until its first paint;
    // -1 when none waits.
    long m_wrapAtPaint = -1;
    QTimer m_layoutWait;
    // The UTF-8 of the last text given, kept for the next one up to kKeptRoom bytes.
    static constexpr size_t kKeptRoom = size_t{8} << 20;
    std::string m_editorText;
    // What the editor's inner part made (its idle timer among them), and the timers of its idle
    // work that HoldIdleLayout stopped.
    std::vector<QPointer<QObject>> m_editorTimers;
    std::vector<QPointer<QTimer>> m_heldIdle;
};

// A source view as the replace engine sees it.
class SourceViewText : public ReplaceView {
  public:
    explicit SourceViewText(SourceView& view) : m_view(view) {}
    std::string Text() const override { return m_view.Text(); }
    void SetText(std::string text) override { m_view.SetText(text); }
    size_t TextLength() const override { return m_view.Length(); }
    size_t SelStart() const override { return m_view.SelStart(); }
    void SetSelStart(size_t s) override { m_view.SetSelStart(s); }
    size_t SelLength() const override { return m_view.SelLength(); }
    void SetSelLength(size_t l) override { m_view.SetSelLength(l); }
    std::string SelText() const override { return m_view.SelectedText(); }
    void ReplaceSel(std::string_view t) override { m_view.ReplaceSelection(std::string(t)); }

  private:
    SourceView& m_view;
};

}  // namespace dravik
