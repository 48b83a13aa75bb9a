#include "convert/strip_markup.h"

#include "app/file_store.h"

namespace dravik {

std::string StripBytes(std::string_view bytes) {
    std::string out;
    out.resize(bytes.size());  // the output is never longer than the input
    char* w = out.data();
    bool inRun = false;
    for (char c : bytes) {
        if (inRun) {
            inRun = !(c == ';' || c == '>');
        } else if (c == '<' || c == '&') {
            inRun = true;
        } else if (c != ';' && c != '>') {
            *w++ = c;
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return out;
}

std::optional<std::string> StripMarkup(std::string_view text,
                                       const std::filesystem::path& scratchFile) {
    std::string out = StripBytes(text);
    try {
        WriteExact(scratchFile, out);
    } catch (const FileError&) {
        return std::nullopt;
    }
    return out;
}

}  // namespace dravik
