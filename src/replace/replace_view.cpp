/*
 * Keeps a text and one selection over it; each setter clamps what it is given, so start_ + length_
 * stays within text_ and the subtraction in SetSelLength cannot wrap.
 */
#include "replace/replace_view.h"

#include <algorithm>

namespace dravik {

void MemoryView::SetText(std::string text) {
    text_ = std::move(text);
    start_ = 0;
    length_ = 0;
}

void MemoryView::SetSelStart(size_t start) {
    start_ = std::min(start, text_.size());
    length_ = 0;
}

void MemoryView::SetSelLength(size_t length) {
    length_ = std::min(length, text_.size() - start_);
}

void MemoryView::ReplaceSel(std::string_view text) {
    text_.replace(start_, length_, text);
    start_ += text.size();
    length_ = 0;
}

}  // namespace dravik
