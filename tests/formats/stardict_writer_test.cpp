#include "formats/stardict/stardict_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "convert/dictzip.h"
#include "scoped_env.h"
#include "test_support.h"

namespace dravik {
namespace {

using test::Slurp;
using test::TempDir;

struct IdxEntry {
    std::string word;
    uint32_t offset = 0, size = 0;
};

uint32_t Big32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

// The entries of a .idx (offset and size) or a .syn (the entry's number in `offset`).
std::vector<IdxEntry> ReadIndex(const std::filesystem::path& file, bool syn = false) {
    const std::string bytes = Slurp(file);
    std::vector<IdxEntry> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find('\0', pos);
        EXPECT_NE(end, std::string::npos) << file;
        IdxEntry e;
        e.word = bytes.substr(pos, end - pos);
        e.offset = Big32(bytes, end + 1);
        if (!syn) e.size = Big32(bytes, end + 5);
        out.push_back(e);
        pos = end + (syn ? 5 : 9);
    }
    return out;
}

// A heading as the writer keeps it: without blanks at its ends (the pieces of the tests hold
// single blanks only).
std::string OneLineForTest(const std::string& h) {
    const size_t from = h.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return h.substr(from, h.find_last_not_of(' ') + 1 - from);
}

std::vector<std::string> Words(const std::vector<IdxEntry>& entries) {
    std::vector<std::string> words;
    for (const auto& e : entries) words.push_back(e.word);
    return words;
}

std::map<std::string, std::string> ReadIfo(const std::filesystem::path& file) {
    std::map<std::string, std::string> fields;
    const std::string text = Slurp(file);
    size_t pos = text.find('\n') + 1;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        pos = end + 1;
    }
    return fields;
}

// Options with a name and the time 0, changed by `set`.
template <typename Set>
StarDictOptions Options(const char* name, Set set) {
    StarDictOptions o;
    o.bookName = name;
    o.time = 0;
    set(o);
    return o;
}
StarDictOptions Options(const char* name) {
    return Options(name, [](StarDictOptions&) {});
}

RichText Article(const std::string& utf8Html) {
    return HtmlToRichText(test::W(utf8Html));
}

// A text of one unformatted line, any UTF-8.
RichText Line(const std::string& utf8) {
    RichText r;
    r.text = utf8;
    r.runs.push_back({0, utf8.size(), 0});
    r.lines.push_back({0, 1});
    return r;
}

// Each entry's article as its .dict holds it.
std::map<std::string, std::vector<std::string>> Articles(const StarDictResult& r) {
    const std::string dict = Slurp(r.dict);
    std::map<std::string, std::vector<std::string>> out;
    const bool packed = r.dict.extension() == ".dz";
    std::optional<DictzipReader> reader;
    if (packed) reader.emplace(dict);
    for (const auto& e : ReadIndex(r.idx))
        out[e.word].push_back(packed ? reader->Read(e.offset, e.size)
                                     : dict.substr(e.offset, e.size));
    return out;
}

TEST(StarDictWriter, IdxFollowsTheReadersOrderOnTrickyHeadings) {
    // Sorted as the readers binary-search: ASCII letters folded, everything else by its bytes
    // (so "_" and "[" come before every Latin letter, Cyrillic after Latin with no folding of
    // its case, Ё and ё apart from Е and е), and words equal when folded by their own bytes.
    const std::vector<std::string> sorted = {
        "9", "[x]", "_under", "A", "a", "Ab", "ab",
        // Alike in their first 16 bytes, which are compared first, as a number.
        "abcdefgH", "abcdefgh", "abcdefghI", "abcdefghijklmnop", "ABCDEFGHIJKLMNOPa",
        "abcdefghijklmnopA", "abcdefghijklmnopa", "abcdefghijklmnopb", "abcdefghijklmnopqrst",
        "APPLE", "Apple", "apple", "apple pie", "applesauce", "Ecole", "ecole", "Uber", "z",
        "Zebra", "zebra", "Über", "école", "über", "Ёж", "Еж", "Яблоко", "еж", "яблоко",
        "яблоко яблоко", "яблоко яблонька", "ёж"};
    std::vector<std::string> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    StarDictWriter writer(Options("Порядок"));
    for (const auto& h : shuffled) writer.Add(h, Line("статья " + h));
    TempDir dir;
    const StarDictResult r = writer.Write(dir.Path(), "order");
    EXPECT_EQ(Words(ReadIndex(r.idx)), sorted);
    EXPECT_EQ(r.entries, sorted.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(StarDictCompare(sorted[i - 1], sorted[i]), 0)
            << sorted[i - 1] << " " << sorted[i];
    EXPECT_EQ(StarDictCompare("Apple", "Apple"), 0);
    // Every entry's article is its own.
    for (const auto& [word, texts] : Articles(r)) EXPECT_EQ(texts, std::vector{"статья " + word});
}

// Enough headings for the sort to go in parts side by side and be merged: the order is that of
// one stable sort, equal headings keeping the order they came in.
TEST(StarDictWriter, ManyHeadingsSortAsOneStableSort) {
    const char* pieces[] = {"a", "A", "b", "ё", "Ё", "яблоко ", "z", "Z"};
    std::mt19937 rng(11);
    std::vector<std::string> headings;
    for (int i = 0; i < 70000; ++i) {
        std::string h;
        for (size_t n = 1 + rng() % 6; n > 0; --n) h += pieces[rng() % 8];
        headings.push_back(h);
    }
    StarDictWriter writer(Options("Много", [](StarDictOptions& o) { o.dictzip = false; }));
    for (size_t i = 0; i < headings.size(); ++i)
        writer.AddHtml(headings[i], std::to_string(i) + ";");
    TempDir dir;
    const StarDictResult r = writer.Write(dir.Path(), "many");

    std::vector<size_t> order(headings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return StarDictCompare(OneLineForTest(headings[x]), OneLineForTest(headings[y])) < 0;
    });
    const std::string dict = Slurp(r.dict);
    const auto entries = ReadIndex(r.idx);
    ASSERT_EQ(entries.size(), headings.size());
    for (size_t k = 0; k < entries.size(); ++k)
        ASSERT_EQ(dict.substr(entries[k].offset, entries[k].size), std::to_string(order[k]) + ";")
            << k << ": " << entries[k].word;
}

TEST(StarDictWriter, IfoHoldsTheCountsTheNameAndTheGivenFields) {
    TempDir dir;
    StarDictWriter writer(Options("Учебный\r\nсловарь", [](StarDictOptions& o) {
        o.description = "Первая строка\nвторая";
        o.author = "А. Автор";
        o.email = "a@example.org";
        o.website = "https://example.org/";
        o.time = 1766361600;  // 2025-12-22 00:00 UTC
        o.alternates = true;
    }));
    writer.Add("colour, color", Article("цвет"));
    writer.Add("ёж", Article("зверёк"));
    const StarDictResult r = writer.Write(dir.Path() / "s.stardict", "s");
    EXPECT_EQ(r.ifo, dir.Path() / "s.stardict" / "s.ifo");
    EXPECT_EQ(r.dict, dir.Path() / "s.stardict" / "s.dict.dz");
    const std::string idxSize = std::to_string(std::filesystem::file_size(r.idx));
    EXPECT_EQ(Slurp(r.ifo),
              "StarDict's dict ifo file\nversion=2.4.2\nbookname=Учебный словарь\n"
              "wordcount=2\nsynwordcount=1\nidxfilesize=" +
                  idxSize +
                  "\nsametypesequence=h\nauthor=А. Автор\nemail=a@example.org\n"
                  "website=https://example.org/\n"
                  "description=Первая строка<br>вторая\ndate=2025.12.22\n");

    // Without the optional fields: no lines for them, no synwordcount without a .syn, and the
    // description names the source and the date, which SOURCE_DATE_EPOCH gives.
    test::ScopedEnv env({{"SOURCE_DATE_EPOCH", std::string("86400")}});
    StarDictWriter plain(Options("Б", [](StarDictOptions& o) {
        o.sourceName = "глоссарий.htm";
        o.time.reset();
    }));
    plain.Add("a, b", Article("x"));
    const StarDictResult p = plain.Write(dir.Path() / "p", "p");
    const auto ifo = ReadIfo(p.ifo);
    EXPECT_EQ(ifo.at("description"), "Создан из файла «глоссарий.htm» 02.01.1970.");
    EXPECT_EQ(ifo.at("date"), "1970.01.02");
    EXPECT_EQ(ifo.at("wordcount"), "1");
    EXPECT_EQ(Words(ReadIndex(p.idx)), std::vector<std::string>{"a, b"});
    for (const char* absent : {"synwordcount", "author", "email", "website"})
        EXPECT_FALSE(ifo.contains(absent)) << absent;
    EXPECT_TRUE(p.syn.empty());

    // The same articles and time give the same bytes.
    StarDictWriter again(Options("Б", [](StarDictOptions& o) {
        o.sourceName = "глоссарий.htm";
        o.time.reset();
    }));
    again.Add("a, b", Article("x"));
    const StarDictResult q = again.Write(dir.Path() / "q", "p");
    for (const char* ext : {".ifo", ".idx", ".dict.dz"})
        EXPECT_EQ(Slurp(dir.Path() / "q" / (std::string("p") + ext)),
                  Slurp(dir.Path() / "p" / (std::string("p") + ext)))
            << ext;

    test::ScopedEnv bad({{"SOURCE_DATE_EPOCH", std::string("вчера")}});
    EXPECT_THROW(StarDictBuildTime(), std::invalid_argument);
    StarDictWriter refused(Options("Б", [](StarDictOptions& o) { o.time.reset(); }));
    refused.Add("a", Article("x"));
    EXPECT_THROW(refused.Write(dir.Path() / "r", "r"), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "r")) << "written before the refusal";
}

TEST(StarDictWriter, ArticlesAreSimpleHtmlAndEmptyOrLongHeadingsAreCounted) {
    TempDir dir;
    StarDictWriter writer(Options("Статьи", [](StarDictOptions& o) { o.dictzip = false; }));
    writer.Add("  Щука \t хищная ", Article("рыба<br><b>хищная</b> &amp; <i>пресноводная</i>"));
    writer.Add(Article("<i>Ёж</i>"), Article("H<sub>2</sub>O, x<sup>2</sup>, <u>\"иглы\"</u> < 5"));
    writer.Add(" \t ", Article("без заголовка"));
    writer.Add(std::string("\0\0", 2), Article("только NUL"));
    writer.Add(Article("<b></b>"), Article("тоже"));
    writer.Add("ж" + std::string(300, ' ') + "й", Article("blank run"));
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) cyrillic += "ж";
    writer.Add(cyrillic, Article("длинный"));
    const StarDictResult r = writer.Write(dir.Path(), "a");
    EXPECT_EQ(r.dict, dir.Path() / "a.dict");
    EXPECT_EQ(r.emptyHeadings, 3u);
    EXPECT_EQ(r.cutHeadings, 1u);
    EXPECT_EQ(r.entries, 4u);
    const auto articles = Articles(r);
    EXPECT_EQ(articles.at("Щука хищная"),
              std::vector<std::string>{"рыба<br><b>хищная </b>&amp; <i>пресноводная</i>"});
    EXPECT_EQ(
        articles.at("Ёж"),
        std::vector<std::string>{"H<sub>2</sub>O, x<sup>2</sup>, <u>&quot;иглы&quot; </u>&lt; 5"});
    EXPECT_EQ(articles.at("ж й"), std::vector<std::string>{"blank run"});
    // Cut to 254 bytes, 127 letters: no letter is split.
    EXPECT_EQ(articles.at(cyrillic.substr(0, 254)), std::vector<std::string>{"длинный"});
}

TEST(StarDictWriter, DuplicatesStayApartOrAreJoinedByHr) {
    const std::vector<std::pair<std::string, std::string>> source = {{"кот", "первый"},
                                                                     {"Кот", "с большой"},
                                                                     {"пёс", "один"},
                                                                     {"кот", "второй"},
                                                                     {"кот", "третий"}};
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "apart");
        StarDictWriter writer(Options("Д", [&](StarDictOptions& o) { o.mergeDuplicates = merge; }));
        for (const auto& [h, a] : source) writer.Add(h, Article(a));
        TempDir dir;
        const StarDictResult r = writer.Write(dir.Path(), "d");
        const auto articles = Articles(r);
        if (merge) {
            EXPECT_EQ(Words(ReadIndex(r.idx)), (std::vector<std::string>{"Кот", "кот", "пёс"}));
            EXPECT_EQ(articles.at("кот"), std::vector<std::string>{"первый<hr>второй<hr>третий"});
            EXPECT_EQ(r.mergedDuplicates, 2u);
        } else {
            // Kept in the source's order, side by side, as readers list them.
            EXPECT_EQ(Words(ReadIndex(r.idx)),
                      (std::vector<std::string>{"Кот", "кот", "кот", "кот", "пёс"}));
            EXPECT_EQ(articles.at("кот"), (std::vector<std::string>{"первый", "второй", "третий"}));
            EXPECT_EQ(r.mergedDuplicates, 0u);
        }
        EXPECT_EQ(r.entries, merge ? 3u : 5u);
        EXPECT_EQ(ReadIfo(r.ifo).at("wordcount"), std::to_string(r.entries));
    }
}

// Articles given in parts, and articles of many megabytes joined to their duplicates, in memory
// and after Begin, packed or not: the bytes of the same articles given whole.
TEST(StarDictWriter, LongArticlesInPartsAndJoinedGiveTheWholeArticlesBytes) {
    std::string big;
    while (big.size() < (size_t{9} << 20))
        big += "<b>жирный</b> текст статьи " + std::to_string(big.size());
    for (const bool dictzip : {false, true}) {
        for (const bool onDisk : {false, true}) {
            SCOPED_TRACE(std::string(dictzip ? "packed" : "plain") + (onDisk ? ", on disk" : ""));
            TempDir dir;
            auto options = Options("Д", [&](StarDictOptions& o) {
                o.mergeDuplicates = true;
                o.dictzip = dictzip;
            });
            StarDictWriter whole(options), parts(options);
            if (onDisk) {
                whole.Begin(dir / "whole", "d");
                parts.Begin(dir / "parts", "d");
            }
            whole.AddHtml("кот", big);
            whole.AddHtml("пёс", "один");
            whole.AddHtml("кот", "второй");
            ASSERT_TRUE(parts.BeginHtml("кот"));
            for (size_t at = 0; at < big.size(); at += 1000003)
                parts.AddHtmlPart(std::string_view(big).substr(at, 1000003));
            parts.EndHtml();
            EXPECT_FALSE(parts.BeginHtml("  "));  // no text: left out, nothing to end
            parts.AddHtml("пёс", "один");
            ASSERT_TRUE(parts.BeginHtml("кот"));
            parts.AddHtmlPart("вто");
            parts.AddHtmlPart("");
            parts.AddHtmlPart("рой");
            parts.EndHtml();
            const StarDictResult w = whole.Write(dir / "whole", "d");
            const StarDictResult p = parts.Write(dir / "parts", "d");
            EXPECT_EQ(p.emptyHeadings, 1u);
            EXPECT_EQ(test::FolderBytes(dir / "parts"), test::FolderBytes(dir / "whole"));
            EXPECT_EQ(Articles(p).at("кот"), std::vector<std::string>{big + "<hr>второй"});
        }
    }
}

TEST(StarDictWriter, HeadingsPartIntoAlternates) {
    const std::vector<std::string> standard = {", или ", ", "};
    const struct {
        const char* heading;
        std::vector<std::string> separators;
        std::vector<std::string> parts;
    } cases[] = {
        {"colour, color", standard, {"colour", "color"}},
        {"Ёлка, или Ель", standard, {"Ёлка", "Ель"}},
        {"a, b, или c, d", standard, {"a", "b", "c", "d"}},
        {"или, иначе", standard, {"или", "иначе"}},
        {", , x,", standard, {"x,"}},  // a comma with no blank after it is text
        {"one word", standard, {"one word"}},
        {"a; b / c", {"; ", " / "}, {"a", "b", "c"}},
        {"a, b; c", {"; "}, {"a, b", "c"}},
        // The longer separator wins where both match.
        {"x -- y - z", {" - ", " -- "}, {"x", "y", "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitAlternates(c.heading, c.separators), c.parts) << c.heading;
}

TEST(StarDictWriter, AlternatesGoToTheSynPointingAtTheirEntry) {
    TempDir dir;
    StarDictWriter writer(Options("Синонимы", [](StarDictOptions& o) { o.alternates = true; }));
    writer.Add("colour, color", Article("цвет"));
    writer.Add("Ёлка, или Ель, или ёлка", Article("дерево"));
    writer.Add("ель", Article("другое дерево"));
    writer.Add("Аз, Аз", Article("буква"));  // the alternate that is the heading goes
    const StarDictResult r = writer.Write(dir.Path(), "s");
    const auto idx = Words(ReadIndex(r.idx));
    EXPECT_EQ(idx, (std::vector<std::string>{"colour", "Ёлка", "Аз", "ель"}));
    std::vector<std::pair<std::string, std::string>> syn;
    for (const auto& s : ReadIndex(r.syn, true)) syn.emplace_back(s.word, idx.at(s.offset));
    EXPECT_EQ(syn, (std::vector<std::pair<std::string, std::string>>{
                       {"color", "colour"}, {"Ель", "Ёлка"}, {"ёлка", "Ёлка"}}));
    EXPECT_EQ(r.synonyms, 3u);
    EXPECT_EQ(ReadIfo(r.ifo).at("synwordcount"), "3");

    // Built again without alternates, the .syn of the first build goes; so does its .dict.dz
    // when a plain .dict is made.
    StarDictWriter plain(Options("Синонимы", [](StarDictOptions& o) { o.dictzip = false; }));
    plain.Add("colour, color", Article("цвет"));
    const StarDictResult p = plain.Write(dir.Path(), "s");
    EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"s.dict", "s.idx", "s.ifo"}));
    EXPECT_EQ(Words(ReadIndex(p.idx)), std::vector<std::string>{"colour, color"});
}

TEST(StarDictWriter, TooLargeBadNamesAndFailedWrites) {
    EXPECT_NO_THROW(CheckStarDictSize(0xFFFFFFFFull));
    try {
        CheckStarDictSize(0x100000000ull);
        ADD_FAILURE() << "4 GiB passed";
    } catch (const std::length_error& e) {
        EXPECT_NE(std::string(e.what()).find("4 ГиБ"), std::string::npos) << e.what();
    }

    TempDir dir;
    const auto make = [&](const std::filesystem::path& folder, const std::string& stem) {
        StarDictWriter writer(Options("Н"));
        writer.Add("a", Article("b"));
        return writer.Write(folder, stem);
    };
    for (const char* stem : {"", ".", "..", "a/b", "../x"})
        EXPECT_THROW(make(dir.Path(), stem), std::invalid_argument) << stem;

    // A .idx that cannot be written fails the build with no .ifo left, not even the earlier
    // build's, so that no reader takes the new .dict.dz for the old one's.
    make(dir.Path(), "x");
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "x.ifo"));
    {
        const auto fail = test::FailIn::File(dir.Path() / "x.idx", FileStep::Write, ENOSPC);
        EXPECT_THROW(make(dir.Path(), "x"), FileError);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x.ifo"));
    test::Spit(dir.Path() / "file", "");
    EXPECT_THROW(make(dir.Path() / "file", "x"), FileError);

    StarDictWriter once(Options("Н"));
    once.Add("a", Article("b"));
    once.Write(dir.Path() / "once", "o");
    EXPECT_THROW(once.Write(dir.Path() / "once", "o"), std::logic_error);
}

// Every file of the stem in the folder is looked at before anything there changes: one the
// build may not replace (or remove: the .syn this build does not make) refuses it, and the
// earlier dictionary stays whole, its .ifo included, with or without Begin.
TEST(StarDictWriter, AFileItMayNotReplaceRefusesTheBuildBeforeAnythingChanges) {
    for (const char* locked : {"x.ifo", "x.idx", "x.dict.dz", "x.syn"}) {
        for (bool begin : {false, true}) {
            SCOPED_TRACE(std::string(locked) + (begin ? ", Begin" : ""));
            TempDir dir;
            const std::filesystem::path folder = dir / "x.stardict";
            {
                StarDictWriter first(Options("Н", [](StarDictOptions& o) { o.alternates = true; }));
                first.Add("a, b", Article("c"));
                first.Write(folder, "x");
            }
            std::map<std::string, std::string> before;
            for (const std::string& name : test::Names(folder)) before[name] = Slurp(folder / name);
            ASSERT_EQ(before.size(), 4u);
            const auto fail = test::FailIn::File(folder / locked, FileStep::Create, EACCES);
            StarDictWriter writer(Options("Н"));
            try {
                if (begin) writer.Begin(folder, "x");
                writer.Add("d", Article("e"));
                writer.Write(folder, "x");
                ADD_FAILURE() << "written";
            } catch (const FileError& e) {
                EXPECT_EQ(e.Path(), folder / locked);
            }
            std::map<std::string, std::string> after;
            for (const std::string& name : test::Names(folder)) after[name] = Slurp(folder / name);
            EXPECT_EQ(after, before);
        }
    }
}

// The new .ifo takes the old one's mode; an .ifo that is a link is replaced by a file of the
// folder's own, and what it led to is left alone.
TEST(StarDictWriter, TheNewIfoTakesTheOldOnesModeAndALinkIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path folder = dir / "x.stardict";
    const auto make = [&] {
        StarDictWriter writer(Options("Н"));
        writer.Add("a", Article("b"));
        writer.Write(folder, "x");
    };
    make();
    const std::string ifo = Slurp(folder / "x.ifo");
    fs::permissions(folder / "x.ifo", fs::perms::owner_read | fs::perms::owner_write);
    make();
    EXPECT_EQ(fs::status(folder / "x.ifo").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    test::Spit(dir / "elsewhere.ifo", "not the dictionary's");
    fs::remove(folder / "x.ifo");
    fs::create_symlink(dir / "elsewhere.ifo", folder / "x.ifo");
    make();
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / "x.ifo")));
    EXPECT_EQ(Slurp(folder / "x.ifo"), ifo);
    EXPECT_EQ(Slurp(dir / "elsewhere.ifo"), "not the dictionary's");
}

// With Begin the articles' HTML goes to a partial file or to the deflate as it comes: the files
// are those of the writer that keeps it in memory, for every way of making the .dict (also when
// the articles turn out too many for the .dict.dz's table, half-way or from the start), and a
// build that fails leaves no partial file behind.
TEST(StarDictWriter, ArticlesKeptOnDiskMakeTheFilesOfArticlesKeptInMemory) {
    TempDir dir;
    struct Case {
        const char* label;
        bool dictzip, merge, alternates;
        size_t chunk = kDictzipChunk;
        bool plainForSize = false;
    } cases[] = {
        {".dict", false, false, false},
        {".dict.dz", true, false, false},
        {".dict joined", false, true, false},
        {".dict.dz joined, alternates", true, true, true},
        {".dict.dz of 4-byte chunks", true, false, false, 4},
        {".dict.dz past its table: a .dict", true, false, false, 1, true},
        {".dict.dz joined past its table: a .dict", true, true, false, 1, true},
    };
    const char* headings[] = {"ёж", "Apple", "colour, color", "ёж", "apple", "Ель, или Ёлка"};
    for (const Case& c : cases) {
        auto build = [&](const std::filesystem::path& folder, bool onDisk) {
            StarDictWriter writer(Options("Н", [&](StarDictOptions& o) {
                o.dictzip = c.dictzip;
                o.mergeDuplicates = c.merge;
                o.alternates = c.alternates;
                o.dictzipChunk = c.chunk;
            }));
            if (onDisk) writer.Begin(folder, "d");
            for (int i = 0; i < 3000; ++i)
                writer.Add(headings[i % 6],
                           Article("<b>текст</b> " + std::to_string(i * 37 % 1000)));
            EXPECT_EQ(writer.Write(folder, "d").plainForSize, c.plainForSize) << c.label;
            return test::FolderBytes(folder);
        };
        const auto want = build(dir / "memory", false);
        const auto got = build(dir / "disk", true);
        EXPECT_EQ(got, want) << c.label;
    }

    // A failed write of the .dict: no file of the build and no partial file.
    for (bool dictzip : {false, true}) {
        const auto folder = dir / (dictzip ? "failed-dz" : "failed");
        StarDictWriter writer(Options("Н", [&](StarDictOptions& o) { o.dictzip = dictzip; }));
        writer.Begin(folder, "d");
        writer.Add("a", Article("b"));
        {
            test::FailIn fail(folder, FileStep::Rename, ENOSPC);
            EXPECT_THROW(writer.Write(folder, "d"), FileError);
        }
        EXPECT_EQ(test::Names(folder), std::vector<std::string>{}) << dictzip;
    }
    StarDictWriter late(Options("Н"));
    late.Add("a", Article("b"));
    EXPECT_THROW(late.Begin(dir / "late", "d"), std::logic_error);
}

}  // namespace
}  // namespace dravik
