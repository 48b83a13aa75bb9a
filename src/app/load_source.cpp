/*
 * Reads a source file, converts its bytes to program text and cuts it into pieces when it is
 * longer than one. The result carries the first piece, the piece list, the encoding, a caption and
 * a title, while the caller's state gets the current piece, stamp, name and folder. ReadText
 * throws before that state is touched, so an unreadable file leaves it as it was.
 */
#include "app/load_source.h"

#include "app/file_store.h"
#include "text/compare.h"

namespace dravik {
namespace fs = std::filesystem;

std::optional<std::string> TitleOf(std::string_view text) {
    if (text.size() < 1000) return std::nullopt;
    std::string_view first = text.substr(0, 1000);
    // The presence test is exact; the tags themselves are then found regardless of case.
    if (first.find("<title") == std::string_view::npos) return std::nullopt;
    size_t p1 = Find(first, "<title>", Compare::Text);
    size_t p2 = Find(first, "</title>", Compare::Text);
    // 7 is the length of "<title>": with the tags at 20 and 32, the title is the 5 bytes from 27.
    // A closing tag ahead of the opening one gives no title.
    if (p1 == std::string_view::npos || p2 == std::string_view::npos || p2 < p1 + 7)
        return std::nullopt;
    return std::string(first.substr(p1 + 7, p2 - p1 - 7));
}

LoadedSource LoadSource(const fs::path& path, const PieceStore& store, AppState& state,
                        std::string_view encoding) {
    FileStamp stamp = StampOf(path);
    std::string bytes = ReadText(path);
    // Must come before the conversion, which takes the bytes away.
    NoteContent(stamp, bytes);
    SourceText source = ToProgramText(std::move(bytes), encoding);
    std::string text = std::move(source.text);
    LoadedSource loaded;
    loaded.encoding = source.detection.encoding;
    loaded.convertedAtLoad = source.convertedAtLoad;
    if (text.size() > store.PieceSize()) {
        loaded.split = true;
        loaded.viewText = text.substr(0, store.PieceSize());  // piece 1, exactly as saved
        // The rest stays in the piece files, or in memory as slices of the text itself.
        loaded.entries = PieceEntries(store.SplitGiven(std::move(text)));
    } else {
        loaded.viewText = std::move(text);
        loaded.entries = PieceEntries(0);
    }
    state.CurPiece = 1;
    state.SrcStamp = stamp;

    // Made absolute first, since a bare file name has an empty parent path.
    fs::path absolute = fs::absolute(path).lexically_normal();
    state.SrcName = path.filename().string();
    state.SrcFolder = absolute.parent_path();
    loaded.caption = state.SrcName + " в " + state.SrcFolder.string();
    if (!loaded.encoding.IsCp1251()) loaded.caption += " (" + loaded.encoding.name + ")";
    loaded.title = TitleOf(loaded.viewText);
    return loaded;
}

}  // namespace dravik
