/*
 * Writes small dictionaries into a temporary folder with MdictWriter and reads them back with a
 * separate reader, so that the format is checked and not just the writer against itself. The
 * fixture's Write takes the usual path: Begin, the articles, the resources, then Finish; tests of
 * parts, refusals and failing writes drive the writer by hand in the same order. ReadMdict walks a
 * file from front to back, header, key index, key blocks, record sizes and record blocks, and
 * checks sizes and Adler-32 sums on the way. A fixed time and title keep two builds comparable
 * byte for byte. The failure tests make one file step fail and then look at what is left on the
 * disk.
 */
#include "formats/mdict/mdict_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

// A plain reading of an MDict 2.0 file, every checksum and size checked as it goes: the header's
// text and the keys with their records in the file's order.
struct ReadFile {
    std::string header;  // UTF-8 of the ASCII header (other characters as '?')
    std::vector<std::pair<std::string, std::string>> entries;  // key (UTF-8 or UTF-16LE), record
    size_t keyBlocks = 0, recordBlocks = 0;
    std::vector<std::pair<std::string, std::string>> blockEnds;  // first and last key of blocks
};

// Reads a big-endian number: the bytes 01 02 give 1 * 256 + 2 = 258. The cast to unsigned char
// matters where char is signed, since a byte of 0x80 or more would otherwise be negative and set
// all the higher bits.
uint64_t Big(std::string_view s, size_t at, int bytes) {
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
    return v;
}

// An Adler-32 sum starts from 1, not 0, so the sum of no bytes is 1.
uint32_t AdlerOf(std::string_view s) {
    return static_cast<uint32_t>(
        adler32(1, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A block is four bytes of type, four of checksum and then a zlib stream. The checksum is that of
// the unpacked bytes, so it can be compared only after unpacking.
std::string Unpack(std::string_view block, uint64_t rawSize) {
    EXPECT_EQ(Big(block, 0, 4), 0x02000000u) << "zlib's type";
    std::string raw(rawSize, '\0');
    uLongf size = static_cast<uLongf>(rawSize);
    // The buffer has just the size the file states: longer data make uncompress fail, and shorter
    // data show in the size it hands back.
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                         reinterpret_cast<const Bytef*>(block.data() + 8),
                         static_cast<uLong>(block.size() - 8)),
              Z_OK);
    EXPECT_EQ(size, rawSize);
    EXPECT_EQ(Big(block, 4, 4), AdlerOf(raw)) << "the block's checksum";
    return raw;
}

// Reads an .mdx with utf16Keys false and an .mdd with it true; the flag changes the width of a
// key's characters and of its terminator, nothing else. The position "at" moves through the file
// once and has to end exactly at its size.
ReadFile ReadMdict(const fs::path& path, bool utf16Keys) {
    const std::string f = ReadText(path);
    ReadFile r;
    const size_t headSize = static_cast<size_t>(Big(f, 0, 4));
    const std::string_view head(f.data() + 4, headSize);
    // The header is UTF-16LE, so the low byte comes first and ASCII has a zero behind it. Any
    // other character becomes one '?', which keeps the ASCII attributes searchable.
    for (size_t i = 0; i + 1 < head.size(); i += 2)
        r.header.push_back(head[i + 1] == 0 ? head[i] : '?');
    // Unlike the other numbers here, this sum has its lowest byte first. The top byte is made
    // unsigned 32-bit before its shift, so that a value of 0x80 or more doesn't land in the sign
    // of an int.
    const uint32_t sum = static_cast<unsigned char>(f[4 + headSize]) |
                         static_cast<unsigned char>(f[5 + headSize]) << 8 |
                         static_cast<unsigned char>(f[6 + headSize]) << 16 |
                         static_cast<uint32_t>(static_cast<unsigned char>(f[7 + headSize])) << 24;
    EXPECT_EQ(sum, AdlerOf(head)) << "the header's checksum, little-endian";
    size_t at = 8 + headSize;
    // Five numbers of eight bytes make the 40 bytes that the following four-byte checksum covers,
    // hence the step of 44.
    const uint64_t blocks = Big(f, at, 8), entries = Big(f, at + 8, 8),
                   infoRaw = Big(f, at + 16, 8), infoPacked = Big(f, at + 24, 8),
                   keyBytes = Big(f, at + 32, 8);
    EXPECT_EQ(Big(f, at + 40, 4), AdlerOf(std::string_view(f).substr(at, 40)));
    at += 44;
    const std::string info = Unpack(std::string_view(f).substr(at, infoPacked), infoRaw);
    at += infoPacked;
    const size_t unit = utf16Keys ? 2 : 1;
    std::vector<std::pair<uint64_t, std::string>> keys;
    size_t i = 0;
    uint64_t keyTotal = 0;
    for (uint64_t b = 0; b < blocks; ++b) {
        // One index entry per key block: the number of keys, the first and the last key, then the
        // packed and the unpacked size.
        const uint64_t count = Big(info, i, 8);
        i += 8;
        std::string ends[2];
        for (std::string& end : ends) {
            // The length counts characters without the terminator, which is still there and must
            // be stepped over. "дом" in UTF-8 takes 2 + 6 + 1 = 9 bytes; a six-character UTF-16
            // key takes 2 + 12 + 2 = 16.
            const size_t n = static_cast<size_t>(Big(info, i, 2)) * unit;
            end = info.substr(i + 2, n);
            i += 2 + n + unit;
        }
        r.blockEnds.emplace_back(ends[0], ends[1]);
        const uint64_t packed = Big(info, i, 8), raw = Big(info, i + 8, 8);
        i += 16;
        const std::string block = Unpack(std::string_view(f).substr(at, packed), raw);
        at += packed;
        // The packed size includes the block's own eight bytes of type and checksum, and so does
        // the total that the key section states.
        keyTotal += packed;
        size_t p = 0;
        for (uint64_t e = 0; e < count; ++e) {
            const uint64_t offset = Big(block, p, 8);
            p += 8;
            size_t end = p;
            // The step is a whole character: in UTF-16 the zero high byte of the last ASCII letter
            // and the first byte of the terminator would look like an end if single bytes were
            // tried.
            while (utf16Keys ? (block[end] != 0 || block[end + 1] != 0) : block[end] != 0)
                end += unit;
            keys.emplace_back(offset, block.substr(p, end - p));
            p = end + unit;
        }
        EXPECT_EQ(p, block.size());
        // This key is the block's first, as its count keys were just appended. It needs a count of
        // at least one.
        EXPECT_EQ(keys[keys.size() - count].second, ends[0]);
        EXPECT_EQ(keys.back().second, ends[1]);
    }
    EXPECT_EQ(i, info.size());
    EXPECT_EQ(keyTotal, keyBytes);
    EXPECT_EQ(keys.size(), entries);
    r.keyBlocks = blocks;
    const uint64_t recordBlocks = Big(f, at, 8);
    EXPECT_EQ(Big(f, at + 8, 8), entries);
    // The table of record blocks takes 16 bytes for each: packed size and unpacked size.
    EXPECT_EQ(Big(f, at + 16, 8), recordBlocks * 16);
    at += 32;
    std::vector<std::pair<uint64_t, uint64_t>> sizes;
    for (uint64_t b = 0; b < recordBlocks; ++b, at += 16)
        sizes.emplace_back(Big(f, at, 8), Big(f, at + 8, 8));
    std::string records;
    std::vector<uint64_t> blockStarts;
    for (const auto& [packed, raw] : sizes) {
        // Starts are positions in the joined unpacked records, the same scale as the keys'
        // offsets.
        blockStarts.push_back(records.size());
        records += Unpack(std::string_view(f).substr(at, packed), raw);
        at += packed;
    }
    EXPECT_EQ(at, f.size());
    r.recordBlocks = recordBlocks;
    for (size_t k = 0; k < keys.size(); ++k) {
        const uint64_t start = keys[k].first;
        // The file stores no record length: a record ends where the next key's begins, and the
        // last one at the end of all records. That works only while offsets rise in key order.
        const uint64_t end = k + 1 < keys.size() ? keys[k + 1].first : records.size();
        // A record lies in one block.
        const auto block = std::upper_bound(blockStarts.begin(), blockStarts.end(), start);
        // The block found is the first to start after this record's start, so the record must end
        // there or before. With starts 0 and 4096, a record from 100 may end at 4096 but not at
        // 4097. A record in the last block has no such limit.
        if (block != blockStarts.end()) {
            EXPECT_LE(end, *block) << "a record over two blocks";
        }
        r.entries.emplace_back(keys[k].second, records.substr(start, end - start));
    }
    return r;
}

// A record of the .mdx: the text and the NUL behind it.
std::string Rec(std::string_view text) {
    return std::string(text) + '\0';
}

// ASCII as the UTF-16LE of a .mdd key.
std::string Utf16(std::string_view ascii) {
    std::string out;
    // The braces make a string of two characters; in parentheses the letter would be taken as a
    // repeat count.
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

struct Article {
    std::string heading, html;
    std::vector<std::string> alternates = {};
};

class MdictWriterTest : public ::testing::Test {
  protected:
    // Builds "dict" in the test's folder, replacing what an earlier call left. Time and title are
    // filled in when not given: the time so that equal input gives equal bytes, the title because
    // one under five characters would add a finding to the result.
    MdictResult Write(const std::vector<Article>& articles, MdictOptions options = {},
                      const std::vector<std::pair<std::string, std::string>>& resources = {}) {
        if (!options.time) options.time = 1700000000;
        if (options.title.empty()) options.title = "Проба словаря";
        MdictWriter writer(options);
        writer.Begin(dir.Path(), "dict");
        for (const Article& a : articles) writer.Add(a.heading, a.html, a.alternates);
        for (const auto& [name, bytes] : resources) writer.AddResource(name, bytes);
        return writer.Finish();
    }
    ReadFile Mdx() { return ReadMdict(dir.Path() / "dict.mdx", false); }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (const auto& e : Mdx().entries) keys.push_back(e.first);
        return keys;
    }
    test::TempDir dir;
};

TEST_F(MdictWriterTest, ArticlesComeBackAsRecordsUnderTheHeader) {
    MdictOptions options;
    options.title = "Словарь \"A&B\"";
    options.sourceName = "src.htm";
    // Given as "кот", "дом" and expected back the other way round, since the file is in key order.
    const MdictResult r = Write({{"кот", "<b>cat</b>"}, {"дом", "house<br>home"}}, options);
    EXPECT_EQ(r.entries, 2u);
    EXPECT_EQ(r.articles, 2u);
    EXPECT_TRUE(r.mdd.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "dict.mdd")) << "no resources, no .mdd";
    const ReadFile f = Mdx();
    EXPECT_NE(f.header.find("Encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(f.header.find("KeyCaseSensitive=\"No\""), std::string::npos);
    EXPECT_NE(f.header.find("StripKey=\"Yes\""), std::string::npos);
    EXPECT_NE(f.header.find("Encrypted=\"No\""), std::string::npos);
    EXPECT_NE(f.header.find("GeneratedByEngineVersion=\"2.0\""), std::string::npos);
    // The default time is 22:13:20 UTC on that day; a date taken in a zone two hours further east
    // would already be the 15th.
    EXPECT_NE(f.header.find("CreationDate=\"2023-11-14\""), std::string::npos);
    EXPECT_NE(f.header.find("&quot;A&amp;B&quot;"), std::string::npos) << "escaped in the XML";
    // The terminator is a UTF-16 NUL and belongs to the header's size; the reader turns its two
    // bytes into one '\0'.
    EXPECT_TRUE(f.header.ends_with(std::string("/>\r\n", 4) + '\0')) << "ends with NUL";
    ASSERT_EQ(f.entries.size(), 2u);
    EXPECT_EQ(f.entries[0], (std::pair<std::string, std::string>{"дом", Rec("house<br>home")}));
    EXPECT_EQ(f.entries[1], (std::pair<std::string, std::string>{"кот", Rec("<b>cat</b>")}));
    // Nothing of the work stays beside the files.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"dict.mdx"});
}

TEST_F(MdictWriterTest, KeysAreInTheOrderOfAFoldingReader) {
    struct Case {
        const char* label;
        std::vector<std::string> given, order;
    };
    // Keys are compared folded, and bytes break the ties: 'A' (0x41) comes before 'a' (0x61), and
    // "a b" before "ab" because a blank is below 'b'. "a-c" folds to "ac" and so comes last.
    // Folded Cyrillic goes by code, which puts ё after я, and "é" starts with 0xC3 in UTF-8,
    // behind every ASCII letter.
    const Case cases[] = {
        {"letter case is set aside, then bytes decide", {"b", "B", "a", "A"}, {"A", "a", "B", "b"}},
        {"blanks and punctuation are set aside",
         {"ab", "a-c", "a b", "a.a"},
         {"a.a", "a b", "ab", "a-c"}},
        {"Cyrillic folds with its capitals",
         {"Яблоко", "арбуз", "Ёж", "ёж"},
         {"арбуз", "Яблоко", "Ёж", "ёж"}},
        {"an accented letter is another letter",
         {"ecole", "école", "Ecole", "ecolf"},
         {"Ecole", "ecole", "ecolf", "école"}},
    };
    for (const Case& c : cases) {
        std::vector<Article> articles;
        for (const std::string& h : c.given) articles.push_back({h, "x"});
        Write(articles);
        EXPECT_EQ(Keys(), c.order) << c.label;
    }
}

// The second argument says whether blanks and punctuation are dropped as well. Without it just the
// case changes, which keeps the backslashes and dots of a resource's name.
TEST_F(MdictWriterTest, FoldIsTheReadersStripAndLowerCase) {
    EXPECT_EQ(MdictFold("A (b), c-d&e、f'g/h\\i@j_k$l!m.N", true), "abcdefghijklmn");
    EXPECT_EQ(MdictFold("Ёлка Ы", true), "ёлкаы");
    EXPECT_EQ(MdictFold("\\Img\\A.PNG", false), "\\img\\a.png");
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(MdictFold("a\xFF"
                        "b",
                        true),
              "a\xFF"
              "b")
        << "a stray byte is kept";
}

TEST_F(MdictWriterTest, RepeatedHeadingsStaySeparateUnlessMerged) {
    // "y" stands between the equal headings, so merging has to find repeats that are not
    // neighbours in the input.
    const std::vector<Article> articles = {
        {"x", "one"}, {"y", "other"}, {"x", "two"}, {"x", "three"}};
    MdictResult r = Write(articles);
    EXPECT_EQ(r.entries, 4u);
    auto f = Mdx();
    ASSERT_EQ(f.entries.size(), 4u);
    EXPECT_EQ(f.entries[0].second, Rec("one")) << "in the order they came";
    EXPECT_EQ(f.entries[1].second, Rec("two"));
    EXPECT_EQ(f.entries[2].second, Rec("three"));

    MdictOptions merge;
    merge.mergeDuplicates = true;
    r = Write(articles, merge);
    EXPECT_EQ(r.entries, 2u);
    // Counts the articles added to an earlier one: three of "x" become one, so two. The joined
    // text is one record with a single NUL at its end.
    EXPECT_EQ(r.mergedDuplicates, 2u);
    f = Mdx();
    ASSERT_EQ(f.entries.size(), 2u);
    EXPECT_EQ(f.entries[0], (std::pair<std::string, std::string>{"x", Rec("one<hr>two<hr>three")}));
}

TEST_F(MdictWriterTest, EmptyHeadingsAreLeftOutAndCounted) {
    // A heading of nothing but blanks, tabs and line breaks counts as empty, the same as "".
    const MdictResult r = Write({{"", "a"}, {" \t\r\n", "b"}, {"  c   d ", "c"}});
    EXPECT_EQ(r.emptyHeadings, 2u);
    EXPECT_EQ(Keys(), std::vector<std::string>{"c d"}) << "blanks as one, none at the ends";
}

TEST_F(MdictWriterTest, AlternatesAreRedirectsToTheHeading) {
    const MdictResult r =
        Write({{"colour", "<i>n.</i>", {"color", "colour", "", "color"}}, {"cat", "кошка"}});
    EXPECT_EQ(r.articles, 2u);
    EXPECT_EQ(r.links, 1u) << "the heading itself, an empty one and a repeat make none";
    const auto f = Mdx();
    ASSERT_EQ(f.entries.size(), 3u);
    // Redirects are sorted among the ordinary keys: cat, color, colour. The record names the
    // target heading in place of a text.
    EXPECT_EQ(f.entries[1], (std::pair<std::string, std::string>{"color", Rec("@@@LINK=colour")}));
}

TEST_F(MdictWriterTest, ATextThatLooksLikeARedirectIsNotOne) {
    // "b" exists, so the record of "a" would work as a redirect if its text were written as it is.
    // Its first '@' becomes a character reference, which shows the same in HTML but no longer
    // starts the mark.
    Write({{"a", "@@@LINK=b"}, {"b", "text"}});
    EXPECT_EQ(Mdx().entries[0].second, Rec("&#64;@@LINK=b"));
}

// An article whose HTML comes in parts (a long one, converted as it is read) gives the bytes of
// the same article given whole, the guard against a redirect's mark across the parts too.
TEST_F(MdictWriterTest, AnArticleInPartsIsTheArticleWhole) {
    // The cases in turn: plain text with an empty part at the end, the mark split over three
    // parts, a text that stops while it could still become the mark, an empty part before the
    // mark, and an article with no parts at all.
    const std::vector<std::vector<std::string>> parts = {
        {"<b>one</b>", " two", ""}, {"@@", "@LI", "NK=b"}, {"@", "@"}, {"", "@@@LINK=c"}, {}};
    std::vector<Article> whole;
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string html;
        for (const std::string& p : parts[k]) html += p;
        // Each article has an alternate too, so the comparison covers redirects made on both ways
        // in.
        whole.push_back({"h" + std::to_string(k), html, {"alt" + std::to_string(k)}});
    }
    Write(whole);
    const std::string expected = ReadText(dir.Path() / "dict.mdx");
    std::map<std::string, std::string> records;
    const ReadFile read = Mdx();
    for (const auto& [key, record] : read.entries) records[key] = record;
    EXPECT_EQ(records["h1"], Rec("&#64;@@LINK=b"));
    EXPECT_EQ(records["h2"], Rec("@@")) << "the start of the mark alone is no redirect";
    EXPECT_EQ(records["h3"], Rec("&#64;@@LINK=c"));
    EXPECT_EQ(records["h4"], Rec(""));

    MdictOptions options;
    // Time and title must equal the defaults of Write, which made the expected file; both go into
    // the header.
    options.time = 1700000000;
    options.title = "Проба словаря";
    MdictWriter writer(options);
    writer.Begin(dir.Path(), "dict");
    // After false there is no AddHtmlPart or EndHtml for this heading. It is still counted as
    // empty in the result, yet leaves no trace in the file, as the comparison of bytes at the end
    // shows.
    EXPECT_FALSE(writer.BeginHtml(" ")) << "an empty heading takes no parts";
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::vector<std::string> alternates = {"alt" + std::to_string(k)};
        // Each BeginHtml that returns true is closed by EndHtml before the next article begins,
        // even when no part came between.
        ASSERT_TRUE(writer.BeginHtml("h" + std::to_string(k), alternates));
        for (const std::string& p : parts[k]) writer.AddHtmlPart(p);
        writer.EndHtml();
    }
    EXPECT_EQ(writer.Finish().emptyHeadings, 1u);
    EXPECT_EQ(ReadText(dir.Path() / "dict.mdx"), expected);
}

TEST_F(MdictWriterTest, ResourcesGoToTheMddUnderBackslashNames) {
    // The length is given because the bytes contain NULs, at which a plain literal would end.
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    // The third name differs from the first just in its slash. Both become "\img\p.png", so it
    // counts as a duplicate and its bytes are dropped.
    const MdictResult r = Write({{"a", "<img src=\"img/p.png\">"}}, {},
                                {{"img/p.png", png}, {"s.wav", "RIFF"}, {"img\\p.png", "again"}});
    EXPECT_EQ(r.resources, 2u);
    EXPECT_EQ(r.duplicateResources, 1u);
    EXPECT_EQ(r.mdd, dir.Path() / "dict.mdd");
    const ReadFile f = ReadMdict(dir.Path() / "dict.mdd", true);
    EXPECT_NE(f.header.find("<Library_Data "), std::string::npos);
    ASSERT_EQ(f.entries.size(), 2u);
    EXPECT_EQ(f.entries[0].first, Utf16("\\img\\p.png"));
    EXPECT_EQ(f.entries[0].second, png) << "bytes as they are, the first of a name kept";
    EXPECT_EQ(f.entries[1].first, Utf16("\\s.wav"));
    EXPECT_EQ(f.entries[1].second, "RIFF");
    EXPECT_EQ(MdictFindings(r).size(), 1u);

    // A build without resources removes the .mdd of an earlier one.
    Write({{"a", "b"}});
    EXPECT_FALSE(fs::exists(dir.Path() / "dict.mdd"));
}

TEST_F(MdictWriterTest, BytesAreTheSameForAnyJobCountAndRecordsStayInOneBlock) {
    std::vector<Article> articles;
    // 7919 shares no factor with 3000, so every number from 0 to 2999 comes once, in mixed order,
    // and the writer has real sorting to do. The texts are 0 to 299 bytes long, so empty records
    // are among them.
    for (int i = 0; i < 3000; ++i)
        articles.push_back({"слово " + std::to_string(i * 7919 % 3000),
                            std::string(static_cast<size_t>(i % 300), 'a' + i % 26)});
    // Far larger than the record block of 4096 set below: such a record must get a block that fits
    // it and not be split, which ReadMdict checks.
    articles.push_back({"big", std::string(100000, 'z')});
    std::string first;
    for (int jobs : {1, 3, 8, 0}) {
        MdictOptions options;
        options.jobs = jobs;
        options.recordBlock = 4096;
        options.keyBlock = 512;
        Write(articles, options);
        const std::string bytes = ReadText(dir.Path() / "dict.mdx");
        // The structure is checked once, for the first job count; the later files have to equal it
        // byte for byte.
        if (first.empty()) {
            first = bytes;
            const ReadFile f = Mdx();
            EXPECT_GT(f.keyBlocks, 10u);
            EXPECT_GT(f.recordBlocks, 10u);
            EXPECT_EQ(f.entries.size(), articles.size());
            for (size_t k = 1; k < f.entries.size(); ++k)
                EXPECT_LE(MdictFold(f.entries[k - 1].first, true),
                          MdictFold(f.entries[k].first, true));
        }
        EXPECT_EQ(bytes, first) << "jobs " << jobs;
    }
}

TEST_F(MdictWriterTest, AHeadingPastTheIndexFieldIsRefusedBeforeAnythingIsWritten) {
    MdictWriter writer(MdictOptions{});
    writer.Begin(dir.Path(), "dict");
    writer.Add("a", "b");
    try {
        // The key index keeps a length in two bytes, so 65535 is the most it can state. One more
        // is refused in Add, before Finish writes anything.
        writer.Add(std::string(kMdictMaxKey + 1, 'k'), "x");
        FAIL() << "no refusal";
    } catch (const std::length_error& e) {
        EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "dict.mdx"));
    // The same writer goes on after the refusal, and the refused heading leaves nothing behind:
    // "a" and this one make the two entries.
    writer.Add(std::string(kMdictMaxKey, 'k'), "x");  // the longest there is room for
    writer.Finish();
    EXPECT_EQ(Mdx().entries.size(), 2u);
}

// A write that fails on the way, at either file: neither is renamed over the earlier one, and
// no partial file stays.
TEST_F(MdictWriterTest, AFailedWriteLeavesTheEarlierDictionaryAsItWas) {
    Write({{"old", "old"}}, {}, {{"a.png", "old"}});
    const std::string mdx = ReadText(dir.Path() / "dict.mdx"),
                      mdd = ReadText(dir.Path() / "dict.mdd");
    // Each round builds the same new pair and fails at the creation of one of its files, so both
    // orders of success and failure are met.
    for (const char* failing : {"dict.mdx", "dict.mdd"}) {
        SCOPED_TRACE(failing);
        MdictWriter writer(MdictOptions{});
        writer.Begin(dir.Path(), "dict");
        writer.Add("new", "new");
        writer.AddResource("a.png", "new");
        // The error given is that of a full disk, raised when the named file is created.
        const test::FailIn full =
            test::FailIn::File(dir.Path() / failing, FileStep::Create, ENOSPC);
        EXPECT_THROW(writer.Finish(), FileError);
        EXPECT_EQ(ReadText(dir.Path() / "dict.mdx"), mdx);
        EXPECT_EQ(ReadText(dir.Path() / "dict.mdd"), mdd);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dict.mdd", "dict.mdx"}));
}

// The .mdx takes its name after the .mdd: when that last rename fails, the pair on the disk is
// the earlier build's whole (its .mdd put back, or none when it had none), never a new .mdd
// beside the old .mdx.
TEST_F(MdictWriterTest, AFailedLastRenameLeavesTheEarlierPairAsItWas) {
    struct Case {
        const char* name;
        bool earlierMdd, newResources;
    };
    // In the third case the new build has no resources and would remove the earlier .mdd. As its
    // .mdx never gets its name, that .mdd must still be there with its old bytes.
    for (const Case& c : {Case{"both with resources", true, true},
                          Case{"only the new one with resources", false, true},
                          Case{"only the earlier one with resources", true, false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, or an .mdd of the case before would pass for an
        // earlier one.
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
        if (c.earlierMdd) {
            Write({{"old", "old"}}, {}, {{"a.png", "old"}});
        } else {
            Write({{"old", "old"}});
        }
        const std::string mdx = ReadText(dir.Path() / "dict.mdx");
        const std::string mdd = c.earlierMdd ? ReadText(dir.Path() / "dict.mdd") : "";
        {
            MdictWriter writer(MdictOptions{});
            writer.Begin(dir.Path(), "dict");
            writer.Add("new", "new");
            if (c.newResources) writer.AddResource("a.png", "new");
            // Here the files are written in full and the step that fails is giving the .mdx its
            // final name.
            const test::FailIn fail =
                test::FailIn::File(dir.Path() / "dict.mdx", FileStep::Rename, EIO);
            EXPECT_THROW(writer.Finish(), FileError);
        }  // the writer's own files go with it
        EXPECT_EQ(ReadText(dir.Path() / "dict.mdx"), mdx);
        if (c.earlierMdd) {
            EXPECT_EQ(ReadText(dir.Path() / "dict.mdd"), mdd);
            EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"dict.mdd", "dict.mdx"}));
        } else {
            EXPECT_EQ(test::Names(dir.Path()), std::vector<std::string>{"dict.mdx"});
        }
    }
}

TEST_F(MdictWriterTest, FindingsNameWhatFoldingReadersShowTogether) {
    // "Кот", "кот" and "к-от" all fold to "кот": three different headings, so two beyond the first
    // are counted. "..." folds to nothing and is counted apart.
    const MdictResult r =
        Write({{"Кот", "a"}, {"кот", "b"}, {"к-от", "c"}, {"...", "d"}, {"x", "e"}, {"x", "f"}});
    EXPECT_EQ(r.foldedAlike, 2u) << "a repeated heading is no finding";
    EXPECT_EQ(r.foldedEmpty, 1u);
    const auto lines = MdictFindings(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("2 заголовков"), std::string::npos) << lines[0];
    MdictOptions titled;
    // Five characters are just enough and "Four" is one too few, so the two titles stand on either
    // side of the limit.
    titled.title = "Пятью";
    EXPECT_TRUE(MdictFindings(Write({{"a", "b"}}, titled)).empty());
    titled.title = "Four";
    const auto shortTitle = MdictFindings(Write({{"a", "b"}}, titled));
    ASSERT_EQ(shortTitle.size(), 1u);
    EXPECT_NE(shortTitle[0].find("короче 5 знаков"), std::string::npos) << shortTitle[0];
}

TEST_F(MdictWriterTest, AStemThatIsNoFileNameIsRefused) {
    // The refusal comes from Begin, before any article is taken; a new writer is used for each
    // stem.
    for (const char* stem : {"", ".", "..", "a/b"}) {
        MdictWriter writer(MdictOptions{});
        EXPECT_THROW(writer.Begin(dir.Path(), stem), std::invalid_argument) << stem;
    }
}

}  // namespace
}  // namespace dravik
