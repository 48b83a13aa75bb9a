#include "workspace/load_source.h"

#include <optional>
#include <span>

#include "text/compare.h"
#include "text/encoding.h"
#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;

std::optional<std::string> TitleOf(std::string_view text) {
    if (text.size() < 1000) return std::nullopt;
    std::string_view first = text.substr(0, 1000);
    // The presence test is exact; the tags themselves are then found regardless of case.
    if (first.find("<title") == std::string_view::npos) return std::nullopt;
    size_t p1 = Find(first, "<title>", Compare::Text);
    size_t p2 = Find(first, "</title>", Compare::Text);
    if (p1 == std::string_view::npos || p2 == std::string_view::npos || p2 < p1 + 7)
        return std::nullopt;
    return std::string(first.substr(p1 + 7, p2 - p1 - 7));
}

namespace {

// What LoadSource and LoadSourceInPieces set alike once the text is in the store.
void FinishLoad(LoadedSource& loaded, const fs::path& path, const FileStamp& stamp,
                AppState& state) {
    state.CurPiece = 1;
    state.SrcStamp = stamp;

    fs::path absolute = fs::absolute(path).lexically_normal();
    state.SrcName = path.filename().string();
    state.SrcFolder = absolute.parent_path();
    loaded.caption = state.SrcName + " в " + state.SrcFolder.string();
    if (!loaded.encoding.IsCp1251()) loaded.caption += " (" + loaded.encoding.name + ")";
    loaded.title = TitleOf(loaded.viewText);
}

// The source's bytes converted as ToProgramText converts them and split into the store.
void LoadWhole(LoadedSource& loaded, std::string bytes, const PieceStore& store,
               std::string_view encoding) {
    SourceText source = ToProgramText(std::move(bytes), encoding);
    std::string text = std::move(source.text);
    loaded.encoding = source.detection.encoding;
    loaded.foundBy = source.detection.by;
    loaded.convertedAtLoad = source.convertedAtLoad;
    loaded.bad = source.bad;
    if (text.size() > store.PieceSize()) {
        loaded.split = true;
        loaded.viewText = text.substr(0, store.PieceSize());  // piece 1, exactly as saved
        // The rest stays in the piece files, or in memory as slices of the text itself.
        loaded.entries = PieceEntries(store.SplitGiven(std::move(text)));
    } else {
        loaded.viewText = std::move(text);
        loaded.entries = PieceEntries(0);
    }
}

// The first `size` bytes of the parts' joined text (all of it when shorter).
std::string Prefix(std::span<const std::string_view> parts, size_t size) {
    std::string prefix;
    for (std::string_view part : parts) {
        if (prefix.size() >= size) break;
        prefix.append(part.substr(0, size - prefix.size()));
    }
    return prefix;
}

// The detection ToProgramText would make of the parts' joined text when it surely takes the
// text as Windows-1251 as it is (DetectEncoding's rules followed where they can be without the
// whole text: no byte order mark, then no byte above 0x7F, or a <meta> naming Windows-1251, or
// a text that UTF-8 does not bear out with no <meta> naming a code page to try and a plausible
// reading as Windows-1251); nothing when that is not sure, and the whole text must be looked at.
std::optional<Detection> SurelyCp1251(std::span<const std::string_view> parts,
                                      std::string_view given) {
    if (!given.empty()) {
        std::optional<Encoding> named = EncodingNamed(given);
        if (!named || !named->IsCp1251()) return std::nullopt;
        return Detection{*named, FoundBy::Given};
    }
    // The head and the detector's sample, as DetectEncoding looks at them.
    const std::string prefix = Prefix(parts, kDetectionSample);
    const std::string_view head(prefix);
    if (head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") ||
        head.starts_with("\xFE\xFF"))
        return std::nullopt;
    const Utf8Reading utf8 = ReadAsUtf8(parts);
    if (!utf8.highBytes) return Detection{};
    if (utf8.borneOut) return std::nullopt;
    if (const auto meta = FindMetaCharset(head)) {
        const std::optional<Encoding> named = EncodingNamed(head.substr(meta->pos, meta->length));
        // UTF-8 and UTF-16 are passed over here (the text is not UTF-8, the head is readable);
        // another code page is tried on the whole text.
        if (named && named->IsCp1251()) return Detection{*named, FoundBy::Meta};
        if (named && named->kind == EncodingKind::CodePage) return std::nullopt;
    }
    if (!ImplausibleAs(head).empty()) return std::nullopt;
    return Detection{};
}

// Blocks of this many pieces: a few MiB, for the system's large pages.
constexpr size_t kPiecesPerBlock = 16;

}  // namespace

LoadedSource LoadSource(const fs::path& path, const PieceStore& store, AppState& state,
                        std::string_view encoding) {
    FileStamp stamp = StampOf(path);
    std::string bytes = ReadText(path);
    NoteContent(stamp, bytes);
    LoadedSource loaded;
    LoadWhole(loaded, std::move(bytes), store, encoding);
    FinishLoad(loaded, path, stamp, state);
    return loaded;
}

LoadedSource LoadSourceInPieces(const fs::path& path, const PieceStore& store, AppState& state,
                                std::string_view encoding) {
    FileStamp stamp = StampOf(path);
    std::vector<std::string> blocks =
        ReadTextBlocks(path, store.PieceSize() * kPiecesPerBlock, stamp);
    const std::vector<std::string_view> parts(blocks.begin(), blocks.end());
    size_t total = 0;
    for (std::string_view part : parts) total += part.size();
    LoadedSource loaded;
    const std::optional<Detection> cp1251 = store.InMemory() && total > store.PieceSize()
                                                ? SurelyCp1251(parts, encoding)
                                                : std::nullopt;
    if (cp1251) {
        loaded.encoding = cp1251->encoding;
        loaded.foundBy = cp1251->by;
        loaded.split = true;
        loaded.viewText = blocks.front().substr(0, store.PieceSize());  // piece 1
        loaded.entries = PieceEntries(store.SplitGivenBlocks(std::move(blocks)));
    } else {
        // Joined a block at a time, each let go of once copied.
        std::string bytes;
        if (blocks.size() == 1) {
            bytes = std::move(blocks.front());
        } else {
            bytes.reserve(total);
            for (std::string& block : blocks) {
                bytes += block;
                std::string().swap(block);
            }
        }
        blocks.clear();
        LoadWhole(loaded, std::move(bytes), store, encoding);
    }
    FinishLoad(loaded, path, stamp, state);
    return loaded;
}

std::vector<std::string> LoadCheckLines(const LoadedSource& loaded) {
    if (loaded.bad.count == 0) return {};
    const char* why = loaded.foundBy == FoundBy::Bom ? " по его метке порядка байтов (BOM)"
                      : loaded.foundBy == FoundBy::Meta ? " по его <meta charset>"
                                                        : " по преобладанию верных "
                                                          "последовательностей UTF-8 (не меньше "
                                                          "1000 на одну неверную)";
    return {"Исходный файл прочитан как " + loaded.encoding.name + why +
            "; неверных последовательностей байтов в нём: " + std::to_string(loaded.bad.count) +
            ", первая на смещении " + std::to_string(loaded.bad.first) +
            " (в байтах от начала файла); каждая заменена знаком U+FFFD (&#65533;)"};
}

}  // namespace dravik
