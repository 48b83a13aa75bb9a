/*
 * Turns one media point of an article into HTML, taking the file it refers to into the caller's
 * ResourceSet on the way. The set answers first: when it gives no name, only the escaped
 * alternative text is written. Otherwise the point's kind, or for a plain file the ending of its
 * name, picks the markup. HtmlMediaWriter wraps the same path as a callback tied to one set.
 */
#include "formats/resources/media_markup.h"

#include <array>
#include <optional>
#include <span>

#include "text/plain_text.h"

namespace dravik {
namespace {

// The dot is tested apart from the ending: "a.png" matches "png", "apng" does not. The size test
// comes first, so the index of the dot cannot wrap below zero.
bool EndsWithAny(std::string_view name, std::span<const std::string_view> endings) {
    for (std::string_view e : endings)
        if (name.size() > e.size() && name.ends_with(e) && name[name.size() - e.size() - 1] == '.')
            return true;
    return false;
}

}  // namespace

MediaShow ShowOf(MediaKind kind, std::string_view name) {
    static constexpr std::array<std::string_view, 9> kPictures{"png",  "jpg", "jpeg", "gif", "bmp",
                                                               "webp", "svg", "ico",  "tif"};
    static constexpr std::array<std::string_view, 12> kSounds{
        "wav", "mp3", "ogg", "oga", "spx", "flac", "m4a", "aac", "opus", "mp4", "webm", "avi"};
    switch (kind) {
        case MediaKind::kPicture:
            return MediaShow::Picture;
        case MediaKind::kSound:
        case MediaKind::kVideo:
            return MediaShow::Sound;
        // Only this kind is judged by its ending; the others are settled whatever the name says.
        case MediaKind::kFile:
            break;
    }
    if (EndsWithAny(name, kPictures)) return MediaShow::Picture;
    if (EndsWithAny(name, kSounds)) return MediaShow::Sound;
    return MediaShow::Link;
}

void AppendMediaHtml(const RichText& rich, const RichText::Media& point, ResourceSet& set,
                     std::string& out) {
    const std::string_view src = rich.SrcOf(point);
    const std::string_view alt = rich.AltOf(point);
    const std::optional<std::string> name = set.Take(src);
    if (!name) {
        AppendMarkupEscaped(alt, out);
        return;
    }
    switch (ShowOf(point.kind, *name)) {
        case MediaShow::Picture:
            out += "<img src=\"";
            out += *name;  // portable: nothing to escape
            // The quote closing src is written by the alt piece or, without one, by the final
            // "\">".
            if (!alt.empty()) {
                out += "\" alt=\"";
                AppendMarkupEscaped(alt, out);
            }
            out += "\">";
            break;
        case MediaShow::Sound:
            out += "<a href=\"sound://" + *name + "\">\xE2\x96\xB6</a>";
            break;
        case MediaShow::Link:
            out += "<a href=\"" + *name + "\">\xE2\x96\xB6</a>";
            break;
    }
}

MediaWriter HtmlMediaWriter(ResourceSet& set) {
    return [&set](const RichText& rich, const RichText::Media& point, std::string& out) {
        AppendMediaHtml(rich, point, set, out);
    };
}

}  // namespace dravik
