// dravik-make-rtf OUT [BYTES] [escaped|raw]: a large RTF document in the shape word processors
// write, made from the benchmark glossary: a font table, a colour table and a style sheet, then
// one paragraph per article with its heading bold and its references italic, the em dash as
// \u8212\'97, and the other Cyrillic as \'hh (escaped, the default) or as its bytes (raw, as
// older programs write it; the most text for the size). For the merge's peak memory
// (bench/odd-inputs.sh).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "glossary.h"
#include "workspace/file_store.h"

namespace {

std::string RtfFromGlossary(const std::string& html, bool raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\froman\\fprq2\\fcharset204 "
        "Times New Roman;}{\\f1\\fswiss\\fprq2\\fcharset204 Arial;}}\r\n{\\colortbl;\\red0\\green0"
        "\\blue0;\\red0\\green0\\blue255;}\r\n{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\f0\\fs24 "
        "\\snext0 Normal;}}\r\n{\\info{\\title glossary}{\\author bench}}\r\n\\paperw11906"
        "\\paperh16838\\margl1701\\margr850\\margt1134\\margb1134\\viewkind4\\uc1\r\n";
    size_t column = 0;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        const size_t before = out.size();
        if (c == '<') {
            const size_t close = html.find('>', i);
            if (close == std::string::npos) break;
            const std::string tag = html.substr(i + 1, close - i - 1);
            if (tag == "p")
                out += "\\pard\\plain \\ql \\li0\\ri0\\widctlpar\\f0\\fs24\\lang1049 ";
            else if (tag == "/p")
                out += "\\par\r\n";
            else if (tag == "b")
                out += "{\\b\\f0\\fs24 ";
            else if (tag == "i")
                out += "{\\i\\f0\\fs24 ";
            else if (tag == "/b" || tag == "/i")
                out += "}";
            else if (tag == "br")
                out += "\\line ";
            i = close;
        } else if (c == '\r' || c == '\n') {
            out += ' ';
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (raw && b != 0x98) {
                out += c;
            } else if (b == 0x97) {
                out += "\\u8212\\'97";  // the em dash, as Unicode with its fallback
            } else {
                out += "\\'";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
        } else {
            out += c;
        }
        // Word processors wrap their lines at about 250 characters.
        column += out.size() - before;
        if (column > 250 && out.back() == ' ') {
            out += "\r\n";
            column = 0;
        }
    }
    out += "}\r\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT [BYTES (default 67108864)] [escaped|raw]\n", argv[0]);
        return 2;
    }
    size_t bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 64u << 20;
    dravik::bench::GlossaryOptions options;
    const bool raw = argc > 3 && std::string(argv[3]) == "raw";
    try {
        // The RTF is up to three times its glossary; grown until it is large enough.
        options.size = raw ? bytes / 4 * 3 : bytes / 3;
        std::string rtf = RtfFromGlossary(dravik::bench::MakeGlossary(options), raw);
        while (rtf.size() < bytes) {
            options.size = options.size * bytes / rtf.size() + 4096;
            rtf = RtfFromGlossary(dravik::bench::MakeGlossary(options), raw);
        }
        dravik::WriteExact(argv[1], rtf);
        std::printf("%s: %zu bytes\n", argv[1], rtf.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-make-rtf: %s\n", e.what());
        return 1;
    }
    return 0;
}
