#include "convert/rtf_writer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "text/codepage.h"

namespace dravik {
namespace {

enum class Switch : unsigned char { Bold, Italic, Underline };
constexpr Switch kSwitches[] = {Switch::Bold, Switch::Italic, Switch::Underline};

bool IsOn(Switch s, const RtfStyle& style) {
    switch (s) {
        case Switch::Bold:
            return style.bold;
        case Switch::Italic:
            return style.italic;
        case Switch::Underline:
            return style.underline;
    }
    return false;
}
std::string_view On(Switch s) {
    return s == Switch::Bold ? "\\b" : s == Switch::Italic ? "\\i" : "\\ul";
}
std::string_view Off(Switch s) {
    return s == Switch::Bold ? "\\b0" : s == Switch::Italic ? "\\i0" : "\\ulnone";
}

// The tag table turns a switch followed by a backslash into its tag and keeps the backslash, which
// must then begin a control word of its own: were it the next switch's, a row applied earlier
// could take it. So every switch has its own neutral \f0 (the one font) after it.
void AppendSwitch(std::string& out, std::string_view sw) {
    out += sw;
    out += "\\f0";
}

void AppendUnit(std::string& out, unsigned unit) {
    // \uN takes a signed 16-bit number; "?" is the fallback for readers without Unicode.
    int n = unit > 32767 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
    out += "\\u" + std::to_string(n) + "?";
}

void AppendChar(std::string& out, char32_t c, bool eightBit) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (c == U'\t') {
        out += "\\tab ";
    } else if (c == kRtfLineBreak) {
        out += "\\line ";
    } else if (c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}') {
        out.push_back(static_cast<char>(c));
    } else if (int b = UnicodeToCp1251(c); b >= 0) {
        if (eightBit && b >= 0x80) {
            out.push_back(static_cast<char>(b));
            return;
        }
        // Backslashes and braces as \'hh too: then no text can look like a control word
        // to the tag table.
        out += "\\'";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    } else if (c > 0xFFFF) {
        AppendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
        AppendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        AppendUnit(out, c);
    }
}

constexpr std::string_view kHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Times New "
    "Roman;}}\\uc1\\pard\\plain\\f0 ";

}  // namespace

RtfWriter::RtfWriter(std::string& out, bool eightBit) : out_(out), eightBit_(eightBit) {
    out_ += kHeader;
}

void RtfWriter::Text(char32_t c, RtfStyle style) {
    if (parPending_) {
        out_ += "\\par ";
        parPending_ = false;
    }
    if (!inRun_ || style != style_) {
        size_t keep = 0;
        while (keep < open_.size() && IsOn(static_cast<Switch>(open_[keep]), style)) ++keep;
        bool switched = open_.size() > keep;
        for (size_t k = open_.size(); k > keep; --k)
            AppendSwitch(out_, Off(static_cast<Switch>(open_[k - 1])));
        open_.resize(keep);
        for (Switch s : kSwitches) {
            const auto code = static_cast<unsigned char>(s);
            if (IsOn(s, style) && std::find(open_.begin(), open_.end(), code) == open_.end()) {
                AppendSwitch(out_, On(s));
                open_.push_back(code);
                switched = true;
            }
        }
        if (switched) out_ += ' ';  // ends the last \f0 before the text
        inRun_ = true;
        style_ = style;
    }
    AppendChar(out_, c, eightBit_);
}

void RtfWriter::EndParagraph() {
    for (size_t k = open_.size(); k > 0; --k)
        AppendSwitch(out_, Off(static_cast<Switch>(open_[k - 1])));
    open_.clear();
    inRun_ = false;
    // Only the empty last paragraph takes its \par without the space.
    if (parPending_) out_ += "\\par ";
    parPending_ = true;
}

void RtfWriter::Finish() {
    for (size_t k = open_.size(); k > 0; --k)
        AppendSwitch(out_, Off(static_cast<Switch>(open_[k - 1])));
    open_.clear();
    if (parPending_) out_ += "\\par";
    parPending_ = false;
    out_ += "}";
}

std::string WriteRtf(const RtfDocument& doc) {
    std::string out;
    if (doc.paragraphs.empty()) return std::string(kHeader) + "}";
    RtfWriter writer(out);
    for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
        if (p > 0) writer.EndParagraph();
        for (const RtfRun& run : doc.paragraphs[p].runs)
            for (char32_t c : run.text) writer.Text(c, run.style);
    }
    writer.Finish();
    return out;
}

}  // namespace dravik
