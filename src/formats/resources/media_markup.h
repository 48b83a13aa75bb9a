// What an article shows where a picture or a sound stood in the source, for the readers of
// HTML articles (StarDict, MDict): the file carried under its name, the reference kept relative
// to the dictionary's resources (StarDict's res/, the .mdd), as GoldenDict resolves it.
#pragma once

#include <string>
#include <string_view>

#include "convert/html_text.h"
#include "formats/resources/resource_set.h"

namespace dravik {

// How a carried file is shown, by its kind and, for a link to a file, by its ending.
enum class MediaShow { Picture, Sound, Link };
MediaShow ShowOf(MediaKind kind, std::string_view name);

// The HTML of a media point: a picture as <img src="NAME" alt="ALT">, a sound or a video as
// <a href="sound://NAME">▶</a> (GoldenDict plays it), another file as <a href="NAME">▶</a>.
// A file that is not there, or none of this computer (a picture on the web), leaves the
// picture's alternative text: the dictionary shows nothing it does not carry.
void AppendMediaHtml(const RichText& rich, const RichText::Media& point, ResourceSet& set,
                     std::string& out);

// A MediaWriter of AppendMediaHtml over `set` (which must outlive it).
MediaWriter HtmlMediaWriter(ResourceSet& set);

}  // namespace dravik
