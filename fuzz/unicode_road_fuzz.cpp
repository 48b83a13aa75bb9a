// The Unicode road on a fuzzed source and markers: the whole source and the same source cut into
// pieces of 64 give the same file, with one worker and with several (their chunks of articles cut
// elsewhere), and each writer's file reads back as one entry per article with nothing of its
// markup unescaped.
//
// Input: one byte of options (bit 0: plain text; bit 1: new line before the start marker; bits
// 2-3: table, CSV, DSL in UTF-16LE, DSL in UTF-8), then the start and the end marker, cut at NUL
// bytes, and the source, which takes the rest.
#include <cstddef>
#include <cstdint>

#include "builder/unicode_road.h"
#include "fuzz_support.h"
#include "text/encoding.h"

namespace dravik {
namespace {

// Small on purpose: a source of a few hundred bytes already makes several pieces, so markers and
// articles can lie across a cut.
constexpr size_t kFuzzPieceSize = 64;

// Shows nothing and gives a constant time, so two builds of one request cannot differ by the
// clock.
class QuietFuzzProgress : public BuildProgress {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string TimeOfDay() override { return "12:00:00"; }
};

// Made at the first call and kept for the whole process. Every input works in the same folder,
// which is why the entry point clears it before and after its builds.
const fuzz::ProcessFolder& Folder() {
    static const fuzz::ProcessFolder folder("dravik-fuzz-unicode-");
    return folder;
}

// The characters of `line` that stand unescaped (not behind a "\").
bool HasUnescaped(std::string_view line, std::string_view special) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Steps over the escaped byte as well: "\(" passes, but in "\\(" the first backslash
            // covers the second and the "(" counts as unescaped. A backslash at the end of the
            // line just ends the loop.
            ++i;
            continue;
        }
        if (special.find(line[i]) != std::string_view::npos) return true;
    }
    return false;
}

// Cuts `text` at each `end`, which is not part of the line. "a\nb\n" gives two lines, an empty
// text none, and a last line without its end fails the check. The views point into `text`, which
// must outlive them.
std::vector<std::string_view> Lines(std::string_view text, std::string_view end) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find(end, at);
        DRAVIK_FUZZ_CHECK(nl != std::string_view::npos);  // every line is closed
        lines.push_back(text.substr(at, nl - at));
        at = nl + end.size();
    }
    return lines;
}

// Rows of fields of RFC 4180 CSV whose every field is quoted.
std::vector<std::vector<std::string>> CsvRows(std::string_view csv) {
    // One row stands open from the start, so that the first field has a place to go; an empty text
    // drops it again at the end.
    std::vector<std::vector<std::string>> rows(1);
    size_t i = 0;
    while (i < csv.size()) {
        DRAVIK_FUZZ_CHECK(csv[i] == '"');
        std::string field;
        // Reads up to the closing quote. A doubled quote stands for one, so the bytes "a""b" give
        // the field a"b, and commas or line breaks inside the quotes are plain content. Running
        // out of text before the closing quote fails.
        for (++i;; ++i) {
            DRAVIK_FUZZ_CHECK(i < csv.size());
            if (csv[i] != '"') {
                field += csv[i];
            } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                ++i;
                break;
            }
        }
        rows.back().push_back(field);
        // At the end of the text substr gives an empty view, not an exception. That is neither a
        // comma nor CR LF, so a last row that is not closed fails the check below.
        if (csv.substr(i, 1) == ",") {
            ++i;
        } else {
            DRAVIK_FUZZ_CHECK(csv.substr(i, 2) == "\r\n");
            i += 2;
            // A new row is opened only when bytes follow; otherwise the final CR LF would add an
            // empty row and upset the count of articles.
            if (i < csv.size()) rows.emplace_back();
        }
    }
    if (csv.empty()) rows.clear();
    return rows;
}

void CheckOutput(std::string_view bytes, UnicodeOutput output, DslEncoding encoding, long count,
                 const std::string& review) {
    std::string utf8(bytes);
    if (output == UnicodeOutput::Dsl) {
        const Encoding e = encoding == DslEncoding::Utf8
                               ? Encoding{EncodingKind::Utf8, "UTF-8", true}
                               : Encoding{EncodingKind::Utf16LE, "UTF-16LE", true};
        DRAVIK_FUZZ_CHECK(
            bytes.starts_with(encoding == DslEncoding::Utf8 ? "\xEF\xBB\xBF" : "\xFF\xFE"));
        auto text = DecodeText(bytes, e);
        DRAVIK_FUZZ_CHECK(text.has_value());
        utf8 = UnicodeToUtf8(*text);
    }
    const auto unicode = Utf8ToUnicode(utf8);
    DRAVIK_FUZZ_CHECK(unicode.has_value());
    DRAVIK_FUZZ_CHECK(review == ToCp1251WithReferences(*unicode));
    switch (output) {
        case UnicodeOutput::Table: {
            const auto lines = Lines(utf8, "\n");
            DRAVIK_FUZZ_CHECK(static_cast<long>(lines.size()) == count);
            for (std::string_view line : lines) {
                const size_t tab = line.find('\t');
                DRAVIK_FUZZ_CHECK(tab != std::string_view::npos && tab > 0);
                DRAVIK_FUZZ_CHECK(line.find('\t', tab + 1) == std::string_view::npos);
                DRAVIK_FUZZ_CHECK(line.find('\r') == std::string_view::npos);
            }
            break;
        }
        case UnicodeOutput::Csv: {
            const std::string_view header = "headword,definition\r\n";
            DRAVIK_FUZZ_CHECK(std::string_view(utf8).starts_with(header));
            const auto rows = CsvRows(std::string_view(utf8).substr(header.size()));
            DRAVIK_FUZZ_CHECK(static_cast<long>(rows.size()) == count);
            for (const auto& row : rows) DRAVIK_FUZZ_CHECK(row.size() == 2 && !row[0].empty());
            break;
        }
        case UnicodeOutput::Dsl: {
            const auto lines = Lines(utf8, "\r\n");
            DRAVIK_FUZZ_CHECK(lines.size() >= 4 && lines[0].starts_with("#NAME \"") &&
                              lines[1].starts_with("#INDEX_LANGUAGE \"") &&
                              lines[2].starts_with("#CONTENTS_LANGUAGE \"") && lines[3].empty());
            long headings = 0;
            bool cardLine = false;  // the heading before has a line of its card
            for (size_t k = 4; k < lines.size(); ++k) {
                std::string_view line = lines[k];
                DRAVIK_FUZZ_CHECK(!line.empty() &&
                                  line.find_first_of("\r\n") == std::string_view::npos);
                if (line[0] == '\t') {
                    DRAVIK_FUZZ_CHECK(headings > 0 && line.starts_with("\t[m1]") &&
                                      line.ends_with("[/m]"));
                    cardLine = true;
                    continue;
                }
                DRAVIK_FUZZ_CHECK(headings == 0 || cardLine);
                // A heading escapes what a reader of it takes as markup there: the brackets of
                // its unsorted and optional parts.
                DRAVIK_FUZZ_CHECK(line[0] != ' ' && !HasUnescaped(line, "(){}"));
                ++headings;
                cardLine = false;
            }
            DRAVIK_FUZZ_CHECK(headings == count && (count == 0 || cardLine));
            break;
        }
    }
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const uint8_t options = size > 0 ? data[0] : 0;
    const auto f = fuzz::Fields(fuzz::Bytes(data + (size > 0), size - (size > 0)), 3);
    const std::string& source = f[2];
    const int kind = (options >> 2) & 3;
    const UnicodeOutput output = kind == 0   ? UnicodeOutput::Table
                                 : kind == 1 ? UnicodeOutput::Csv
                                             : UnicodeOutput::Dsl;
    const DslEncoding encoding = kind == 3 ? DslEncoding::Utf8 : DslEncoding::Utf16LE;

    Folder().Clear();
    const std::filesystem::path srcFolder = Folder().Path() / "src";
    std::filesystem::create_directory(srcFolder);
    const PieceStore store(Folder().Path() / "win", kFuzzPieceSize);
    QuietFuzzProgress progress;

    UnicodeBuildRequest request;
    request.writerOutput = &UnicodeOutputAt(UnicodeOutputRow(kind == 0   ? "table"
                                                             : kind == 1 ? "csv"
                                                                         : "dsl"));
    request.dsl.encoding = encoding;
    request.name = "Fuzz";
    request.startMarker = f[0];
    request.endMarker = f[1];
    request.newLine = options & 2;
    // The name decides plain text; the first 4 KB decide it only with ".txt".
    request.srcName = options & 1 ? "source.txt" : "source.htm";
    request.srcFolder = srcFolder;
    request.viewText = source;
    const UnicodeBuildResult whole = BuildUnicode(request, progress);
    // A build that finds no article writes nothing; one that does writes the same every way.
    DRAVIK_FUZZ_CHECK(whole.noArticles == (whole.scan.articles == 0));
    auto same = [&](const UnicodeBuildResult& built) {
        if (whole.noArticles) return built.noArticles && std::filesystem::is_empty(srcFolder);
        return ReadText(srcFolder / built.outFile) == ReadText(srcFolder / whole.outFile);
    };
    DRAVIK_FUZZ_CHECK(same(whole));
    if (!whole.noArticles)
        CheckOutput(ReadText(srcFolder / whole.outFile), output, encoding, whole.scan.articles,
                    whole.reviewText);

    const int pieces = store.Split(source);
    if (pieces > 1) {
        const int cur = 1 + static_cast<int>(source.size() % static_cast<size_t>(pieces));
        const std::string view = store.LoadPiece(cur);
        request.viewText = view;
        request.store = &store;
        request.pieceCount = pieces;
        request.curPiece = cur;
        for (int jobs : {1, 3}) {
            request.jobs = jobs;
            const UnicodeBuildResult split = BuildUnicode(request, progress);
            DRAVIK_FUZZ_CHECK(split.scan.articles == whole.scan.articles);
            DRAVIK_FUZZ_CHECK(split.headings == whole.headings);
            DRAVIK_FUZZ_CHECK(split.reviewText == whole.reviewText);
            DRAVIK_FUZZ_CHECK(same(split));
        }
    } else {
        request.jobs = 4;
        const UnicodeBuildResult several = BuildUnicode(request, progress);
        DRAVIK_FUZZ_CHECK(several.scan.articles == whole.scan.articles);
        DRAVIK_FUZZ_CHECK(several.reviewText == whole.reviewText);
        DRAVIK_FUZZ_CHECK(same(several));
    }
    Folder().Clear();
    return 0;
}
