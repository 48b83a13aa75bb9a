// The template of a table of abbreviations (AbbreviationsTemplate): every short italic label a
// build counted, most frequent first, with an empty meaning to fill in. It is written by the
// build itself (--abbreviations-template) or afterwards from the window, and never over the
// source, the table of abbreviations the build read, or a file the build wrote.
#pragma once

#include <filesystem>
#include <vector>

#include "convert/abbreviations.h"
#include "workspace/file_store.h"

namespace dravik {

// What a template may not be written over.
struct TemplateGuard {
    std::filesystem::path source;  // the source as loaded, and its stamp
    FileStamp sourceStamp;
    std::filesystem::path table;                 // the table of abbreviations read; empty: none
    std::vector<std::filesystem::path> written;  // the files of the build
};

// Refuses `file` (a FileError saying why) when a template could only be written over a folder,
// into no folder, over the source or over the table of `guard`.
void CheckTemplateFile(const std::filesystem::path& file, const TemplateGuard& guard);
// Writes the template of `labels` into `file` after CheckTemplateFile and, refused as well, when
// `file` is one of the files the build wrote.
void WriteTemplateFile(const std::filesystem::path& file, const LabelCounts& labels,
                       const TemplateGuard& guard);

// What a Unicode build leaves for a template written afterwards: the labels its check counted.
struct LabelTemplate {
    LabelCounts labels;
    TemplateGuard guard;
};

}  // namespace dravik
