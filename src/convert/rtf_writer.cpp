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

void AppendText(std::string& out, std::u32string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char32_t c : text) {
        if (c == U'\t') {
            out += "\\tab ";
        } else if (c == kRtfLineBreak) {
            out += "\\line ";
        } else if (c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}') {
            out.push_back(static_cast<char>(c));
        } else if (int b = UnicodeToCp1251(c); b >= 0) {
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
}

}  // namespace

std::string WriteRtf(const RtfDocument& doc) {
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Times New "
        "Roman;}}\\uc1\\pard\\plain\\f0 ";
    if (doc.paragraphs.empty()) return out + "}";
    const size_t last = doc.paragraphs.size() - 1;
    for (size_t p = 0; p <= last; ++p) {
        std::vector<Switch> open;  // in the order they were turned on
        for (const RtfRun& run : doc.paragraphs[p].runs) {
            size_t keep = 0;
            while (keep < open.size() && IsOn(open[keep], run.style)) ++keep;
            bool switched = open.size() > keep;
            for (size_t k = open.size(); k > keep; --k) AppendSwitch(out, Off(open[k - 1]));
            open.resize(keep);
            for (Switch s : kSwitches) {
                if (IsOn(s, run.style) && std::find(open.begin(), open.end(), s) == open.end()) {
                    AppendSwitch(out, On(s));
                    open.push_back(s);
                    switched = true;
                }
            }
            if (switched) out += ' ';  // ends the last \f0 before the text
            AppendText(out, run.text);
        }
        for (size_t k = open.size(); k > 0; --k) AppendSwitch(out, Off(open[k - 1]));
        if (p < last) {
            bool emptyEnd = p + 1 == last && doc.paragraphs[last].runs.empty();
            out += emptyEnd ? "\\par" : "\\par ";
        }
    }
    out += "}";
    return out;
}

}  // namespace dravik
