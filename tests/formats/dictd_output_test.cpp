// The dictd database: its index of base-64 offsets into the packed text, sorted as the server
// looks words up, and the database's own entries.
#include "formats/dictd/dictd_output.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "builder/output_types.h"
#include "builder/unicode_road.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::W;

// Zero still gives one digit, and no number gets leading ones. 4095 is 63 * 64 + 63, hence "//",
// and 4096 is 64 * 64, the first number to need three digits. The last case is 4 * 64^5, so E (4)
// and five As, and it fails if the number is cut to 32 bits on the way.
TEST(DictdNumber, IsBase64MostSignificantFirst) {
    const struct {
        uint64_t n;
        const char* digits;
    } cases[] = {{0, "A"},  {25, "Z"},  {26, "a"},    {52, "0"},     {62, "+"},
                 {63, "/"}, {64, "BA"}, {4095, "//"}, {4096, "BAA"}, {uint64_t{1} << 32, "EAAAAA"}};
    for (const auto& c : cases) EXPECT_EQ(DictdNumber(c.n), c.digits) << c.n;
}

// Unpacks one gzip stream held in memory. A file cut short ends the loop with a code other than
// Z_STREAM_END, so it fails the check below instead of passing as a shorter text.
std::string Gunzip(const std::string& file) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib demand a gzip header and trailer, so a bare zlib
    // stream is refused.
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
    z.avail_in = static_cast<uInt>(file.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        char buffer[1 << 15];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // The last round seldom fills the buffer: what inflate left free is taken off, or old
        // bytes would be appended.
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// The inverse of DictdNumber, written apart from it so that a fault there can't cancel itself out:
// "BA" is 1 * 64 + 0 = 64. It expects digits of the alphabet below; an empty string gives 0.
uint64_t Number(const std::string& digits) {
    const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint64_t n = 0;
    for (char c : digits) n = n * 64 + kDigits.find(c);
    return n;
}

struct IndexEntry {
    std::string heading, text;
};

// The index's lines, each with the text its numbers point at.
std::vector<IndexEntry> ReadDatabase(const std::filesystem::path& folder, const std::string& stem) {
    // The offsets count bytes of the unpacked text, so the whole file is unpacked before the index
    // is read.
    const std::string data = Gunzip(Slurp(folder / (stem + ".dict.dz")));
    std::istringstream index(Slurp(folder / (stem + ".index")));
    std::vector<IndexEntry> entries;
    for (std::string line; std::getline(index, line);) {
        // A line is heading, tab, offset, tab, length, both numbers in base 64.
        const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        EXPECT_NE(tab2, std::string::npos) << line;
        const uint64_t offset = Number(line.substr(tab + 1, tab2 - tab - 1));
        const uint64_t length = Number(line.substr(tab2 + 1));
        // Checked because substr clips a length that runs past the end without a word, and the
        // entry would merely look short.
        EXPECT_LE(offset + length, data.size()) << line;
        entries.push_back({line.substr(0, tab), data.substr(offset, length)});
    }
    return entries;
}

class DictdBuildTest : public ::testing::Test {
  protected:
    UnicodeBuildRequest Request(const std::string& source) {
        UnicodeBuildRequest r;
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("dictd"));
        r.name = "Словарь";
        r.startMarker = W("<p><b>");
        r.endMarker = W("</b>");
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        // The source is kept in the fixture, so it lives as long as the test and not just for this
        // call. Each new request replaces it.
        text = source;
        r.viewText = text;
        r.review = false;
        return r;
    }
    std::string text;
    test::TempDir dir;
    test::RecordingProgress progress;
};

// The index holds lower-case headings while each text keeps the heading as written, which is how
// the two apples are told apart: equal keys stay in source order, so "apple" comes before "Apple".
// The database's own entries lead because '0' sorts before letters, and a <br> becomes a line
// break in the text.
TEST_F(DictdBuildTest, IndexIsSortedInLowerCaseAndPointsAtEachArticle) {
    const UnicodeBuildResult r =
        BuildUnicode(Request(W("<html><body><p><b>Щука</b> рыба<br>хищная<p><b>apple</b> яблоко"
                               "<p><b>Аарон</b> брат<p><b>Apple</b> компания</body></html>")),
                     progress);
    // This path is relative to the source's folder, while the paths in r.written below are full
    // ones.
    EXPECT_EQ(r.outFile, "s.dictd/s.index");
    const std::vector<IndexEntry> entries = ReadDatabase(dir / "s.dictd", "s");
    std::vector<std::string> headings, texts;
    for (const IndexEntry& e : entries) {
        headings.push_back(e.heading);
        texts.push_back(e.text);
    }
    EXPECT_EQ(headings,
              (std::vector<std::string>{"00-database-allchars", "00-database-info",
                                        "00-database-short", "00-database-url", "00-database-utf8",
                                        "apple", "apple", "аарон", "щука"}));
    EXPECT_EQ(texts[2], "00-database-short\nСловарь\n");
    EXPECT_EQ(texts[5], "apple\nяблоко\n");
    EXPECT_EQ(texts[6], "Apple\nкомпания\n");
    EXPECT_EQ(texts[7], "Аарон\nбрат\n");
    EXPECT_EQ(texts[8], "Щука\nрыба\nхищная\n");
    EXPECT_EQ(r.written, (std::vector<std::filesystem::path>{dir / "s.dictd" / "s.index",
                                                             dir / "s.dictd" / "s.dict.dz"}));
}

// The workers hand the articles to the writer in the source's order, so that any number of them
// writes the same files.
TEST_F(DictdBuildTest, AnyNumberOfWorkersWritesTheSameFiles) {
    std::string source = "<html><body>";
    // Every heading comes three times with three different texts (k = 5, 1005 and 2005 share
    // "слово 5"), so articles handed over out of order would change the files.
    for (int k = 0; k < 3000; ++k)
        source += "<p><b>слово " + std::to_string(k % 1000) + "</b> статья " + std::to_string(k);
    // One article long enough to be converted apart from the chunks.
    source += "<p><b>длинная</b>" + std::string(size_t{3} << 20, 'x');
    source += "</body></html>";
    UnicodeBuildRequest one = Request(W(source));
    one.jobs = 1;
    BuildUnicode(one, progress);
    // Both builds write to the same paths, so the first result has to be read before the second
    // build runs.
    const std::string index = Slurp(dir / "s.dictd" / "s.index");
    const std::string dict = Gunzip(Slurp(dir / "s.dictd" / "s.dict.dz"));
    // Copied from the first request so that the number of jobs is the one difference.
    UnicodeBuildRequest many = one;
    many.jobs = 8;
    BuildUnicode(many, progress);
    EXPECT_EQ(Slurp(dir / "s.dictd" / "s.index"), index);
    // The unpacked text is compared, not the packed bytes.
    EXPECT_EQ(Gunzip(Slurp(dir / "s.dictd" / "s.dict.dz")), dict);
}

// A source without articles writes nothing: no folder is made, and an earlier database stays.
TEST_F(DictdBuildTest, NoArticleWritesNothing) {
    // The text has no "<p><b>", the start marker of the request, so no article is found. This must
    // run first: the check that no folder exists needs a directory without any earlier build.
    const UnicodeBuildResult none =
        BuildUnicode(Request("<html><body>no articles</body></html>"), progress);
    EXPECT_TRUE(none.noArticles);
    EXPECT_TRUE(none.written.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "s.dictd"));

    BuildUnicode(Request(W("<body><p><b>Аарон</b> брат")), progress);
    const std::string index = Slurp(dir / "s.dictd" / "s.index");
    // The same stem as the build just made, so a writer that opened its files too early would
    // empty them here.
    EXPECT_TRUE(BuildUnicode(Request("<body>none"), progress).noArticles);
    EXPECT_EQ(Slurp(dir / "s.dictd" / "s.index"), index);
    EXPECT_TRUE(std::filesystem::exists(dir / "s.dictd" / "s.dict.dz"));
}

}  // namespace
}  // namespace dravik
