// The source view and the window around it, as the replace engine sees them. The window
// implements both interfaces over its editor, the command-line tool and the tests use MemoryView
// and a sink of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workspace/progress.h"

namespace dravik {

// Texts are Windows-1251; offsets and lengths count its characters from 0.
struct ReplaceView {
    virtual ~ReplaceView() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(std::string text) = 0;
    virtual size_t TextLength() const { return Text().size(); }
    virtual size_t SelStart() const = 0;
    // Leaves nothing selected.
    virtual void SetSelStart(size_t start) = 0;
    virtual size_t SelLength() const = 0;
    // Selects `length` characters from the selection start.
    virtual void SetSelLength(size_t length) = 0;
    virtual std::string SelText() const = 0;
    // The selection becomes `text`; the caret then stands after the new text, nothing selected.
    virtual void ReplaceSel(std::string_view text) = 0;
};

// What the replace engine shows or asks of the window besides the view: the main window's status
// line, as every long task has it, and the clipboard.
struct ReplaceSink : Progress {
    // The clipboard's text in Windows-1251; "" when it holds no text.
    virtual std::string ClipboardText() = 0;
};

// A view without a window. Positions beyond the text are clamped to it, as an editor does.
class MemoryView : public ReplaceView {
  public:
    MemoryView() = default;
    explicit MemoryView(std::string text) : text_(std::move(text)) {}

    std::string Text() const override { return text_; }
    // Setting the text puts the caret at its start.
    void SetText(std::string text) override;
    size_t TextLength() const override { return text_.size(); }
    size_t SelStart() const override { return start_; }
    void SetSelStart(size_t start) override;
    size_t SelLength() const override { return length_; }
    void SetSelLength(size_t length) override;
    std::string SelText() const override { return text_.substr(start_, length_); }
    void ReplaceSel(std::string_view text) override;

    const std::string& Str() const { return text_; }

  private:
    std::string text_;
    size_t start_ = 0;
    size_t length_ = 0;
};

}  // namespace dravik
