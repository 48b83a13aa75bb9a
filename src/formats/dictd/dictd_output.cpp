#include "formats/dictd/dictd_output.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "convert/dictzip.h"
#include "convert/link_text.h"
#include "text/encoding.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

// Headings of the database itself; their entries tell the server the database's name, where it
// comes from, what it is, and how its headings are compared.
constexpr std::string_view kShortHeading = "00-database-short";
constexpr std::string_view kUrlHeading = "00-database-url";
constexpr std::string_view kInfoHeading = "00-database-info";
// The text is UTF-8, and every character of a heading counts in a search (the server ignores
// only the letter case: it looks up a word in lower case, and so the index holds the headings
// so; the entry's text begins with its heading as the source writes it).
constexpr std::string_view kFlagHeadings[] = {"00-database-utf8", "00-database-allchars"};
constexpr std::string_view kUrl = "unknown";

// A line of the index holds a heading, a tab and two numbers: a heading must keep to one line
// without tabs.
std::string IndexHeading(std::string_view heading) {
    std::string line(heading);
    for (char& c : line)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return line;
}

// The article's text as lines ending in LF.
std::string LinesOf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// The heading as the server compares it: each character in lower case (case-folded).
std::string FoldedKey(std::string_view heading) {
    const std::optional<std::u32string> chars = Utf8ToUnicode(heading);
    if (!chars) return std::string(heading);
    std::u32string folded = *chars;
    for (char32_t& c : folded) c = FoldCase(c);
    return UnicodeToUtf8(folded);
}

class DictdWriter final : public ArticleWriter {
  public:
    explicit DictdWriter(ArticleWriterSetup setup) : setup_(std::move(setup)) {}

    void Begin(const std::filesystem::path& folder, std::string_view stem) override {
        folder_ = folder;
        stem_ = std::string(stem);
        std::filesystem::create_directories(folder_);
    }

    void Add(std::string_view heading, const RichText& article) override {
        const std::string line = IndexHeading(heading);
        if (line.empty()) return;
        // As the database's convention has it, an entry begins with its heading on a line.
        Put(line, line + "\n" + LinesOf(RichTextToPlainWithLinks(article)));
        ++articles_;
    }

    bool Empty() const override { return articles_ == 0; }

    std::vector<std::filesystem::path> Finish() override {
        Put(std::string(kShortHeading), std::string(kShortHeading) + "\n" + setup_.name + "\n");
        Put(std::string(kUrlHeading), std::string(kUrlHeading) + "\n" + std::string(kUrl) + "\n");
        Put(std::string(kInfoHeading), std::string(kInfoHeading) + "\n" + setup_.name +
                                           "\nИсходный файл: " + setup_.sourceName + "\n");
        for (std::string_view flag : kFlagHeadings)
            Put(std::string(flag), std::string(flag) + "\n");

        const std::filesystem::path dict = folder_ / (stem_ + ".dict.dz");
        FileWriter packed(dict);
        try {
            zip_.Finish([&packed](std::string_view b) { packed.Write(b); });
        } catch (const DictzipTooLarge&) {
            throw std::length_error("Файл " + dict.string() +
                                    " не создан: " + std::to_string(zip_.Length()) +
                                    " байт больше, чем вмещает сжатие dictzip");
        }
        // The server looks a word up by halving the index: sorted by the headings in lower case,
        // in the order of their code points (and so of their UTF-8 bytes), headings alike then
        // next to each other in the source's order (that of their offsets, each text taking a
        // line at least).
        std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
            const int c = HeadingOf(a).compare(HeadingOf(b));
            return c != 0 ? c < 0 : a.offset < b.offset;
        });
        const std::filesystem::path index = folder_ / (stem_ + ".index");
        FileWriter indexFile(index);
        std::string lines;
        for (const Entry& e : entries_) {
            lines += HeadingOf(e);
            lines += '\t';
            lines += DictdNumber(e.offset);
            lines += '\t';
            lines += DictdNumber(e.length);
            lines += '\n';
            if (lines.size() >= (size_t{1} << 16)) {
                indexFile.Write(lines);
                lines.clear();
            }
        }
        indexFile.Write(lines);
        packed.Commit();
        indexFile.Commit();
        return {index, dict};
    }

  private:
    // 32 bytes an entry, its heading (folded as the index has it) in headings_: a source of
    // tens of millions of small articles keeps them all.
    struct Entry {
        uint64_t heading = 0;
        uint64_t headingSize = 0;
        uint64_t offset = 0, length = 0;
    };
    std::string_view HeadingOf(const Entry& e) const {
        return std::string_view(headings_).substr(e.heading, e.headingSize);
    }

    void Put(const std::string& heading, const std::string& text) {
        const std::string folded = FoldedKey(heading);
        entries_.push_back(Entry{headings_.size(), folded.size(), zip_.Length(), text.size()});
        headings_ += folded;
        zip_.Add(text);
    }

    ArticleWriterSetup setup_;
    std::filesystem::path folder_;
    std::string stem_;
    DictzipWriter zip_;
    std::vector<Entry> entries_;
    std::string headings_;
    long articles_ = 0;
};

}  // namespace

std::string DictdNumber(uint64_t n) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string digits;
    do {
        digits += kDigits[n % 64];
        n /= 64;
    } while (n != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::unique_ptr<ArticleWriter> MakeDictdWriter(const ArticleWriterSetup& setup) {
    return std::make_unique<DictdWriter>(setup);
}

}  // namespace dravik
