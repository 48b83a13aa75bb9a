// Loading a source into the main window: what does not need the window itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace dravik {

struct LoadedSource {
    std::string viewText;              // the whole source, or piece 1 when split
    std::vector<std::string> entries;  // the piece list
    bool split = false;                // the piece list is shown and the view narrowed
    std::optional<std::string> title;  // the name box's new text, when the source gives one
    std::string caption;  // titleCaption (UTF-8); names the encoding unless Windows-1251
    // The encoding the source's bytes were in, and whether the text was converted from it (the
    // view's text is then not the file's bytes, and a write over the file keeps it as a backup).
    Encoding encoding;
    FoundBy foundBy = FoundBy::Default;  // what told the encoding
    bool convertedAtLoad = false;
    // The byte sequences not valid in the encoding, each "&#65533;" (U+FFFD) in the text.
    BadSequences bad;
};

// Reads `path`, splits it into pieces when it is longer than a piece, and sets SrcName,
// SrcFolder (the file's own folder), SrcStamp and CurPiece. A file that cannot be read throws
// FileError before anything has changed. The text is converted from the encoding DetectEncoding
// finds, or from the one `encoding` names (see ToProgramText, which throws for a name it does not
// know).
LoadedSource LoadSource(const std::filesystem::path& path, const PieceStore& store, AppState& state,
                        std::string_view encoding = {});

// LoadSource for a store in memory (the command line's build), never holding the source as one
// text: it is read in blocks of whole pieces, each piece kept as a slice of its block, so that a
// piece's memory goes as soon as the piece is taken (see PieceStore::TakePiece).
// The same text, pieces, encoding and errors as LoadSource; a source whose encoding needs the
// whole text to be found, or that is converted, is joined and loaded as LoadSource loads it.
LoadedSource LoadSourceInPieces(const std::filesystem::path& path, const PieceStore& store,
                                AppState& state, std::string_view encoding = {});

// What the load has to tell of a build of the source, ahead of the build's own check (UTF-8
// lines): the bad sequences read as U+FFFD, how many and where the first one is.
std::vector<std::string> LoadCheckLines(const LoadedSource& loaded);

// The HTML title in the first 1000 characters, when the text has that many.
std::optional<std::string> TitleOf(std::string_view text);

}  // namespace dravik
