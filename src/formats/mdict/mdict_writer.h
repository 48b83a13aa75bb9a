// An MDict dictionary from a sequence of entries: NAME.mdx with the articles as HTML and, when
// resources (pictures, sounds) are given, NAME.mdd with them. Both are the 2.0 layout: a UTF-16LE
// XML header with its Adler-32, the keyword section (its header, the index of its blocks and the
// blocks) and the record section (its header, the index of its blocks and the blocks), every
// block zlib-compressed behind its own Adler-32, nothing encrypted.
//
// The order of the keys. The .mdx says KeyCaseSensitive="No" and StripKey="Yes": a reader that
// looks a word up folds it and the keys alike before it compares them, taking out the blanks and
// the punctuation ( ) . , - & 、 ' / \ @ _ $ ! and lowering the letters (js-mdict's own strip of
// a .mdx key; GoldenDict and PyGlossary read every key and keep no order of the file's). The keys
// are therefore sorted by that folded form, compared by code points; keys that fold alike by
// their own bytes; equal keys in the order they came. The index of the blocks holds each
// block's first and last key, so a reader that searches it with the same fold finds the block of
// a word. The .mdd's keys ("\name") are sorted the same way with the letters lowered only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class FileWriter;

struct MdictOptions {
    std::string title;  // UTF-8, the header's Title; empty: the file's name
    // UTF-8, HTML as readers show it. Empty: "Создан из файла «SOURCE» DATE." when
    // `sourceName` is given, else none. Line ends become <br>.
    std::string description;
    std::string sourceName;
    // Seconds since 1970 of the build (the header's CreationDate); unset: the clock.
    std::optional<int64_t> time;
    bool mergeDuplicates = false;  // one entry per heading (bytes equal), the texts joined by <hr>
    // Workers compressing the blocks (0: one per processor); the bytes are the same for any.
    int jobs = 0;
    // The decompressed size a record block is closed at; an article larger than it is a block of
    // its own (a record never runs over two blocks: readers inflate one block to read one).
    size_t recordBlock = size_t{64} << 10;
    size_t keyBlock = size_t{32} << 10;  // the same of a key block
};

// What an MDict build wrote, for its report.
struct MdictResult {
    std::filesystem::path mdx, mdd;  // `mdd` empty when no resource was given
    size_t entries = 0;              // keys of the .mdx, redirects included
    size_t articles = 0;             // of them the articles (merged ones once)
    size_t links = 0;                // of them the @@@LINK= redirects of alternates
    size_t resources = 0;            // keys of the .mdd
    size_t mergedDuplicates = 0;     // articles joined to an entry of the same heading
    size_t emptyHeadings = 0;        // articles left out: their heading holds no text
    size_t duplicateResources = 0;   // resources left out: a resource of that name came before
    // Keys that a folding reader cannot tell from another key: equal to it once blanks,
    // punctuation and letter case are set aside (readers show them together).
    size_t foldedAlike = 0;
    // Keys that fold to nothing (only blanks and punctuation): a folding reader finds them only
    // by listing, never by looking them up.
    size_t foldedEmpty = 0;
    // The title has fewer than 5 characters: GoldenDict names the dictionary after its file.
    bool shortTitle = false;
};

// What MDict readers will not take, or take otherwise than written, as lines for the build's
// report (Russian); none when everything goes through as it is.
std::vector<std::string> MdictFindings(const MdictResult& result);

// The longest key the index of the blocks can hold (its 16-bit size field), in bytes of UTF-8
// for the .mdx and in UTF-16 code units for the .mdd.
inline constexpr size_t kMdictMaxKey = 65535;

// Takes entries one by one, then writes the files, once. The articles' HTML and the resources'
// bytes go to partial files beside the targets as they come; memory holds only the keys and a
// few numbers an entry.
class MdictWriter {
  public:
    explicit MdictWriter(MdictOptions options);
    ~MdictWriter();
    MdictWriter(const MdictWriter&) = delete;
    MdictWriter& operator=(const MdictWriter&) = delete;

    // Before the first entry: the files will be FOLDER/STEM.mdx and FOLDER/STEM.mdd. Throws
    // std::invalid_argument for a STEM that is no plain file name, FileError when the folder
    // cannot be written.
    void Begin(const std::filesystem::path& folder, std::string_view stem);

    // An article: its heading (UTF-8; blanks, tabs and line ends count as one blank, none at the
    // ends), its HTML (links to other articles as "entry://HEADING") and the other headings it
    // is found under, each written as a redirect "@@@LINK=HEADING". An article whose heading
    // holds no text is left out and counted. Throws std::length_error (Russian) for a heading
    // or alternate longer than kMdictMaxKey bytes.
    void Add(std::string_view heading, std::string_view html,
             std::span<const std::string> alternates = {});
    // Add of an article whose HTML comes in parts: BeginHtml (false, and nothing more to give,
    // when the heading holds no text), AddHtmlPart for each part in order, EndHtml.
    bool BeginHtml(std::string_view heading, std::span<const std::string> alternates = {});
    void AddHtmlPart(std::string_view html);
    void EndHtml();
    // A resource of the .mdd, referred to from the articles by `name` ("img/a.png" or
    // "img\a.png"; its key is "\img\a.png").
    void AddResource(std::string_view name, std::string_view bytes);

    // Writes the .mdx (and the .mdd) through the file store, each renamed over its target
    // whole; a .mdd of STEM left by an earlier build is removed when this one has no resource.
    // Throws FileError when a file cannot be written, std::logic_error when called twice.
    MdictResult Finish();

    // No article has been added.
    bool Empty() const { return entries_.empty(); }

  private:
    // 32 bytes an entry: a dictionary of tens of millions of small articles keeps them all.
    struct Entry {
        uint64_t key = 0;       // in keys_, its folded form right behind it
        uint64_t data = 0;      // of the HTML in the spill; of a redirect its target's key in keys_
        uint64_t dataSize = 0;  // of a redirect the size of its target
        uint32_t keySize : 31 = 0;  // at most kMdictMaxKey units, 3 bytes each at most
        uint32_t link : 1 = 0;      // a redirect
        uint32_t foldedSize = 0;
    };
    void AddKey(std::vector<Entry>& list, std::string& keys, std::string_view key, bool resource,
                Entry entry);
    void AppendHtml(std::string_view html);
    void WriteHead();
    MdictOptions options_;
    std::vector<Entry> entries_, resources_;
    std::string keys_;  // the .mdx's keys, each followed by its folded form
    std::string resourceKeys_;
    std::unique_ptr<FileWriter> html_;  // the articles' HTML as it came
    std::string pending_;               // of it, not yet written (a write a MiB)
    // The article BeginHtml began: its key, its alternates, where its HTML starts, and its first
    // bytes while they may still begin as a redirect.
    bool open_ = false, headDone_ = false;
    std::string openKey_, head_;
    std::vector<std::string> openOthers_;
    uint64_t openStart_ = 0;
    std::unique_ptr<FileWriter> resourceData_;
    std::filesystem::path folder_;
    std::string stem_;
    size_t emptyHeadings_ = 0;
    bool begun_ = false, finished_ = false;
};

// The fold of a key that the order above compares: with `strip`, the blanks and punctuation
// taken out; the letters lowered (Unicode simple case folding). UTF-8 in and out.
std::string MdictFold(std::string_view key, bool strip);

}  // namespace dravik
