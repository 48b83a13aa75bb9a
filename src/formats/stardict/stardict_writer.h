// A StarDict dictionary from a sequence of articles: a folder with NAME.ifo, NAME.idx,
// NAME.dict.dz (or NAME.dict) and, when headings have alternates, NAME.syn. The articles are
// simple HTML ("sametypesequence=h"), so that readers render their formatting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/dictzip.h"
#include "convert/html_text.h"
#include "workspace/file_store.h"

namespace dravik {

struct StarDictOptions {
    std::string bookName;  // UTF-8; line ends become blanks
    // UTF-8. Empty: "Создан из файла «SOURCE» DATE." when `sourceName` is given, else none.
    // Line ends become <br>, as the format has it.
    std::string description;
    std::string sourceName;              // the source's file name, for the description
    std::string author, email, website;  // written when not empty
    // Seconds since 1970 of the build; unset: StarDictBuildTime().
    std::optional<int64_t> time;
    bool mergeDuplicates = false;  // one entry per heading, the texts joined by <hr>
    bool alternates = false;       // "colour, color": the first heading, the rest in .syn
    // What parts a heading into alternates, tried longest first; empty: ", или " and ", ".
    std::vector<std::string> alternateSeparators;
    bool dictzip = true;  // NAME.dict.dz, else NAME.dict
    // The chunk of the .dict.dz's table (1..65535): readers inflate one chunk to read an article.
    size_t dictzipChunk = kDictzipChunk;
    // Threads at most that deflate the .dict.dz, and that sort the headings, the caller's among
    // them (0: one per processor); with 1 the writer starts none. The files are the same bytes
    // for any number.
    int jobs = 0;
};

// What a StarDict build wrote, for its report.
struct StarDictResult {
    std::filesystem::path ifo, idx, dict, syn;  // `syn` empty when none was written
    size_t entries = 0;                         // entries of .idx (the .ifo's wordcount)
    size_t synonyms = 0;                        // entries of .syn
    size_t mergedDuplicates = 0;  // articles joined to an entry of the same heading before them
    size_t emptyHeadings = 0;     // articles left out: their heading holds no text
    size_t cutHeadings = 0;       // headings cut to the 255 bytes the format allows
    // The articles needed more than a .dict.dz can hold (about 1.9 GB): a plain .dict was
    // written instead.
    bool plainForSize = false;
};

// Adds articles one by one, then writes the files, once.
class StarDictWriter {
  public:
    explicit StarDictWriter(StarDictOptions options);
    ~StarDictWriter();
    StarDictWriter(const StarDictWriter&) = delete;
    StarDictWriter& operator=(const StarDictWriter&) = delete;

    // Before the first article: their HTML then goes, as it comes, into a partial file
    // FOLDER/STEM.dict, or, for a .dict.dz in the order the articles come (duplicates not
    // merged), straight to the deflate on threads of its own; not into memory. Write must be
    // given the same folder and stem. Makes the folder
    // when missing; throws as Write does for a STEM that is no plain file name.
    void Begin(const std::filesystem::path& folder, std::string_view stem);

    // A heading given as text: blanks, tabs and line ends in it count as one blank, none at
    // its ends.
    void Add(std::string_view headingUtf8, const RichText& article);
    // The same with the article already made into its HTML (RichTextToHtml).
    void AddHtml(std::string_view headingUtf8, std::string_view html);
    // AddHtml of an article whose HTML comes in parts: BeginHtml (false, and nothing more to
    // give, when the heading holds no text), AddHtmlPart for each part in order, EndHtml.
    bool BeginHtml(std::string_view headingUtf8);
    void AddHtmlPart(std::string_view html);
    void EndHtml();
    // A heading as the conversion gives it: its lines joined by a blank.
    void Add(const RichText& heading, const RichText& article);

    // Writes FOLDER/STEM.ifo and the rest through the file store: an earlier STEM.ifo is
    // removed first and the new one written last, so that a failed build leaves no .ifo. A .syn,
    // .dict or .dict.dz of STEM that this build does not make is removed, so that no file of an
    // earlier build is read with the new ones. The folder is made when missing. Throws
    // FileError when a file cannot be written, std::invalid_argument for a STEM that is no
    // plain file name, std::length_error (a Russian message) when the articles pass 4 GiB.
    StarDictResult Write(const std::filesystem::path& folder, std::string_view stem);

    // No article has been added (one whose heading holds no text is left out).
    bool Empty() const { return articles_.empty(); }

  private:
    // An article: its HTML in html_ or the .dict, its heading in headings_, its alternates in
    // alternates_ (kept apart, so that the many articles take little memory).
    struct Article {
        uint64_t offset = 0, size = 0;  // of the HTML
        uint64_t heading = 0;           // where its heading starts in headings_
        uint32_t headingSize = 0;
        uint32_t alternateCount = 0;
        uint64_t firstAlternate = 0;  // in alternates_
    };
    std::string_view HeadingOf(const Article& a) const {
        return std::string_view(headings_).substr(static_cast<size_t>(a.heading), a.headingSize);
    }
    StarDictOptions options_;
    std::vector<Article> articles_;
    Article current_;                       // the article BeginHtml began
    bool open_ = false;                     // BeginHtml was called and EndHtml not yet
    std::string headings_;                  // one after another
    std::vector<std::string> alternates_;   // of the articles, in their order
    std::vector<std::string> names_;        // of the article BeginHtml begins
    std::string html_;                      // without Begin
    std::unique_ptr<FileWriter> dictFile_;  // after Begin
    std::unique_ptr<FileWriter> zipSpill_;  // after Begin: what `zip_` deflated so far
    std::unique_ptr<DictzipWriter> zip_;    // after Begin, deflating the HTML as it comes
    bool begun_ = false;
    std::string pending_;  // of the HTML after Begin, not yet written
    std::filesystem::path folder_;
    std::string stem_;
    size_t emptyHeadings_ = 0, cutHeadings_ = 0;
    bool written_ = false;
};

// StarDict readers' order of headings, by which they binary-search the .idx and the .syn:
// bytes compared with ASCII letters folded to lower case, and when equal so, compared as they
// are. Negative, 0 or positive.
int StarDictCompare(std::string_view a, std::string_view b);

// The heading and its alternates, parted at the separators (longest first, leftmost), each
// part trimmed, empty parts left out. The first part is the heading. A long heading
// (IsLongHeading: a run-on paragraph) is not parted.
std::vector<std::string> SplitAlternates(std::string_view heading,
                                         const std::vector<std::string>& separators);

// SOURCE_DATE_EPOCH when it is set (std::invalid_argument, in Russian, when it is no number of
// seconds), else the clock.
int64_t StarDictBuildTime();

// Throws std::length_error, in Russian, when the .dict would pass what 32-bit offsets reach.
void CheckStarDictSize(uint64_t dictBytes);

}  // namespace dravik
