// dravik-cli on sources that are not in Windows-1251: the builds, html2text and replace.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "test_support.h"
#include "text/encoding.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::SameBytes;
using test::Slurp;
using test::Spit;
using test::W;

// UTF-8 text in another encoding, by iconv.
std::string In(const std::string& encoding, const std::string& utf8) {
    // The result of Utf8ToUnicode is dereferenced unchecked, so the text passed in must be valid
    // UTF-8. No byte order mark is added: a caller that wants one puts U+FEFF at the head of the
    // text.
    return EncodeText(*Utf8ToUnicode(utf8), Encoding{EncodingKind::CodePage, encoding, false});
}

// A glossary with Greek, IPA, "≈", "√", box drawing and a ";" and "&" of its own, as UTF-8, and
// its Windows-1251 twin with &#N; for what the code page lacks.
const std::string kUtf8 =
    "<html><head><meta charset=\"utf-8\"><title>Проба</title></head><body>\r\n"
    "<p><b>Альфа</b> греческая α; звучит [ɑ] &amp; знак ≈\r\n"
    "<p><b>Корень √</b> таблица ┌─┐\r\n"
    "<p><b>Слово</b> единица речи\r\n</body></html>\r\n";
// The references are plain ASCII and are joined on outside W, which gets only what Windows-1251
// has. Each number is the code point of the character in kUtf8: "α" is U+03B1, so &#945;, and "≈"
// is U+2248, so &#8776;. The "&amp;" is the same in both texts, since it is markup of the source
// and not a character to be converted.
const std::string kTwin =
    W("<html><head><meta charset=\"windows-1251\"><title>Проба</title></head><body>\r\n") +
    W("<p><b>Альфа</b> греческая ") + "&#945;; " + W("звучит [") + "&#593;] &amp; " + W("знак ") +
    "&#8776;\r\n" + W("<p><b>Корень ") + "&#8730;</b> " + W("таблица ") +
    "&#9484;&#9472;&#9488;\r\n" + W("<p><b>Слово</b> единица речи\r\n</body></html>\r\n");

class CliEncoding : public ::testing::Test {
  protected:
    test::CliRun Cli(const std::vector<std::string>& args) {
        return test::RunCli(args, dir.Path());
    }
    // Every file of the folder but the ones named, by name.
    static std::map<std::string, std::string> Files(const fs::path& folder,
                                                    const std::string& except) {
        // The key is the name without its folder, so the outputs of two folders can be matched.
        // The source is left out by name, because the two sources differ by design.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != except) files[e.path().filename()] = Slurp(e.path());
        return files;
    }
    test::TempDir dir;
};

TEST_F(CliEncoding, EveryRoadOnAUtf8SourceGivesWhatItsWindows1251TwinGives) {
    // The bible road writes an "s.htm" of its own, so its source is named "s.txt" and is not
    // overwritten.
    const std::pair<std::string, std::string> roads[] = {
        {"bible", "s.txt"}, {"table", "s.htm"}, {"csv", "s.htm"}, {"dsl", "s.htm"}};
    for (const auto& [type, source] : roads) {
        SCOPED_TRACE(type);
        std::map<std::string, std::string> outputs[2];
        std::string reports[2];
        // Round 0 builds the UTF-8 source and round 1 its twin. Each has its own folder but the
        // same file name, so the outputs have equal names and the reports can be compared as text.
        for (int twin = 0; twin < 2; ++twin) {
            const fs::path folder = dir / (type + std::to_string(twin));
            fs::create_directory(folder);
            Spit(folder / source, twin ? kTwin : kUtf8);
            const test::CliRun r = Cli({"build", (folder / source).string(), "--name", "Проба",
                                        "--start", "<p><b>", "--end", "</b>", "--type", type});
            ASSERT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(r.err, "");
            outputs[twin] = Files(folder, source);
            // The report is compared up to the word "Обработка"; what comes from there on is left
            // out.
            reports[twin] = r.out.substr(0, r.out.find("Обработка"));
        }
        // Two builds that wrote nothing would compare as equal, so the first has to have written
        // something.
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_EQ(reports[0], reports[1]);
        // The loop goes over the twin's names only, and [] gives an empty text for a name the
        // other build lacks. Equal counts are needed as well, to catch a file that the UTF-8 build
        // wrote in excess.
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        for (const auto& [name, bytes] : outputs[1]) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(SameBytes(outputs[0][name], bytes));
        }
    }
}

// Sources of several pieces: the load converts the whole text before cutting it, and takes a
// Windows-1251 twin a piece at a time; on one worker and on four, the roads give the twin's
// outputs and report.
TEST_F(CliEncoding, ASourceOfSeveralPiecesGivesWhatItsWindows1251TwinGives) {
    const std::string body =
        "<p><b>Альфа</b> греческая α; звучит [ɑ] &amp; знак ≈\r\n"
        "<p><b>Корень √</b> таблица ┌─┐\r\n";
    const std::string twinBody = W("<p><b>Альфа</b> греческая ") + "&#945;; " + W("звучит [") +
                                 "&#593;] &amp; " + W("знак ") + "&#8776;\r\n" +
                                 W("<p><b>Корень ") + "&#8730;</b> " + W("таблица ") +
                                 "&#9484;&#9472;&#9488;\r\n";
    const std::string russian = "<p><b>Слово</b> единица речи, служащая для наименования\r\n";
    // This charset stays in the text when it is written as UTF-16LE below, where it is no longer
    // true. The outputs can equal the twin's there only if the byte order mark counts for more
    // than the declaration.
    std::string utf8 = "<html><head><meta charset=\"utf-8\"></head><body>\r\n";
    std::string twin = W("<html><head><meta charset=\"windows-1251\"></head><body>\r\n");
    // KOI8-R and CP866 have no "α", so those two sources are made of Russian only. They have no
    // charset declaration either: the encoding must be found from the letters.
    std::string plain;  // Russian alone, for the code pages
    // The length is measured on the twin, as the check of the number of pieces below is. 1300000
    // bytes are more than two pieces of 524288, which make 1048576, and less than three. The
    // Russian text is measured in UTF-8, where a line takes 96 bytes against 57 in Windows-1251:
    // 25000 lines make 2400000 bytes, and 1425000 in the twin.
    while (twin.size() < 1300000) {
        utf8 += body;
        twin += twinBody;
    }
    while (plain.size() < 2400000) plain += russian;
    // The twin of the UTF-16LE source is the Windows-1251 one too: whatever the encoding read, the
    // outputs are to be the same. EncodeText writes no mark here, so its two bytes are put in
    // front by hand.
    const struct {
        const char* what;
        std::string source, twin;
    } sources[] = {
        {"UTF-8", utf8, twin},
        {"UTF-16LE", "\xFF\xFE" + EncodeText(*Utf8ToUnicode(utf8), {EncodingKind::Utf16LE}), twin},
        {"KOI8-R", In("KOI8-R", plain), W(plain)},
        {"CP866", In("CP866", plain), W(plain)},
    };
    // If the piece size or the texts change so that a twin fits in two pieces, the test stops here
    // and does not go on to pass without testing the cuts.
    for (const auto& s : sources) ASSERT_GT(s.twin.size(), 2 * 524288u) << s.what;  // 3 pieces
    // Pairs, not all combinations: the table is built on one worker and the DSL on four.
    const std::pair<std::string, std::string> runs[] = {{"table", "1"}, {"dsl", "4"}};
    for (const auto& s : sources)
        for (const auto& [type, jobs] : runs) {
            SCOPED_TRACE(std::string(s.what) + ", " + type + ", jobs " + jobs);
            std::map<std::string, std::string> outputs[2];
            std::string reports[2];
            for (int t = 0; t < 2; ++t) {
                // The name holds the source, the type, the workers and the round, so no build
                // finds the outputs of another in its folder.
                const fs::path folder =
                    dir / (std::string(s.what) + type + jobs + "-" + std::to_string(t));
                fs::create_directory(folder);
                Spit(folder / "s.htm", t ? s.twin : s.source);
                const test::CliRun r =
                    Cli({"build", (folder / "s.htm").string(), "--name", "Проба", "--start",
                         "<p><b>", "--end", "</b>", "--type", type, "--jobs", jobs});
                ASSERT_EQ(r.rc, 0) << r.err;
                outputs[t] = Files(folder, "s.htm");
                reports[t] = r.out.substr(0, r.out.find("Обработка"));
            }
            EXPECT_EQ(reports[0], reports[1]);
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            for (const auto& [name, bytes] : outputs[1]) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(SameBytes(outputs[0][name], bytes));
            }
        }
}

// Thirty articles, over a thousand Cyrillic letters of two bytes each in UTF-8.
std::string Articles() {
    // The letters must outweigh the bad sequence: UTF-8 is accepted with one bad sequence only for
    // at least 1000 good ones. An article has 39 letters, so thirty give 1170, while twenty-five
    // would give 975 and be too few.
    std::string articles;
    for (int i = 0; i < 30; ++i)
        articles +=
            "<p><b>Слово " + std::to_string(i) + "</b> единица речи, служащая для наименования\r\n";
    return articles;
}

// A source with a few bad sequences, read in its encoding on every road: it gives what its twin
// gives, the same text with U+FFFD for each bad sequence, and its report says so with the offset
// of the first one, where the twin's says nothing.
TEST_F(CliEncoding, AFewBadSequencesAreReplacementCharactersOnEveryRoad) {
    const std::string articles = Articles();
    // The offset, in bytes, of "единица" in the article "Слово 5". The first search ends at that
    // heading, since no earlier one contains this text, and the second goes on from there. The
    // same number is expected in the report.
    const size_t cut = articles.find("единица", articles.find("Слово 5"));
    const auto utf16 = [](const std::string& utf8) {
        return "\xFF\xFE" + EncodeText(*Utf8ToUnicode(utf8), {EncodingKind::Utf16LE});
    };
    // In the UTF-8 case the stray 0xD0 stands before "е", which begins with 0xD0 itself: the first
    // byte is bad alone, and reading must go on at the second, or the letter would be lost. In the
    // UTF-16LE case the odd last byte is half a unit; its offset is the size of all before it, the
    // two bytes of the mark included. The twins hold U+FFFD as a proper character, so nothing in
    // them is bad.
    const struct {
        const char* what;
        std::string source, twin, line;
    } sources[] = {
        {"UTF-8, a lead byte with nothing after it",
         articles.substr(0, cut) + "\xD0" + articles.substr(cut),
         articles.substr(0, cut) + "\uFFFD" + articles.substr(cut),
         "Исходный файл прочитан как UTF-8 по преобладанию верных последовательностей UTF-8 (не "
         "меньше 1000 на одну неверную); неверных последовательностей байтов в нём: 1, первая на "
         "смещении " +
             std::to_string(cut)},
        {"UTF-16LE after its mark, a stray last byte", utf16(articles) + "x",
         utf16(articles + "\uFFFD"),
         "Исходный файл прочитан как UTF-16LE по его метке порядка байтов (BOM); неверных "
         "последовательностей байтов в нём: 1, первая на смещении " +
             std::to_string(utf16(articles).size())},
    };
    // The first word is the output type and the rest are further arguments of the build. The table
    // comes twice, the second time on the Unicode road.
    const std::vector<std::string> roads[] = {{"table"}, {"csv"},      {"dsl"},
                                              {"bible"}, {"stardict"}, {"table", "--unicode"}};
    for (const auto& s : sources)
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(s.what) + ", " + road[0] +
                         (road.size() > 1 ? " unicode" : ""));
            std::map<std::string, std::string> outputs[2];
            std::string reports[2];
            for (int t = 0; t < 2; ++t) {
                // The number of words in the road is part of the name, or the two table roads
                // would share a folder.
                const fs::path folder = dir / (road[0] + std::to_string(road.size()) + "-" +
                                               std::to_string(t) + s.what);
                fs::create_directory(folder);
                // Not the name of an output: the source stays as it is.
                const std::string source = road[0] == "bible" ? "s.txt" : "s.htm";
                Spit(folder / source, t ? s.twin : s.source);
                const test::CliRun r =
                    Cli(test::BuildArgs(folder / source, road[0],
                                        std::vector<std::string>(road.begin() + 1, road.end())));
                ASSERT_EQ(r.rc, 0) << r.err;
                outputs[t] = Files(folder, source);
                // Here the whole report is compared but for its times, since the line on the bad
                // sequences may stand anywhere in it.
                reports[t] = test::ReportWithoutTimes(r.out);
            }
            EXPECT_FALSE(outputs[0].empty());
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            for (const auto& [name, bytes] : outputs[1]) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(SameBytes(outputs[0][name], bytes));
            }
            // The end of the line is the same for both sources, so the table above holds only the
            // part that differs.
            const std::string line =
                s.line + " (в байтах от начала файла); каждая заменена знаком U+FFFD (&#65533;)\n";
            EXPECT_EQ(reports[1].find("Исходный файл прочитан"), std::string::npos) << reports[1];
            const size_t at = reports[0].find(line);
            ASSERT_NE(at, std::string::npos) << reports[0];
            // With that one line cut out, the report must equal the twin's: the bad sequence
            // changes no count and adds no other message.
            EXPECT_EQ(reports[0].substr(0, at) + reports[0].substr(at + line.size()), reports[1]);
            // Guards the StarDict road against two dictionaries that agree because both have no
            // entries.
            EXPECT_EQ(reports[0].find("StarDict: 0"), std::string::npos) << reports[0];
        }
}

TEST_F(CliEncoding, Html2TextConvertsAndTheGivenEncodingOverrides) {
    Spit(dir / "u.htm", kUtf8);
    Spit(dir / "w.htm", kTwin);
    // The text goes to the standard output, so the two runs are compared by what they print and
    // not by files.
    const test::CliRun u = Cli({"html2text", (dir / "u.htm").string()});
    const test::CliRun w = Cli({"html2text", (dir / "w.htm").string()});
    ASSERT_EQ(u.rc, 0) << u.err;
    EXPECT_TRUE(SameBytes(u.out, w.out));

    // Two letters of KOI8-R are too few for the detector; named, they are read as KOI8-R.
    Spit(dir / "k.htm", "<p><b>" + In("KOI8-R", "Да") + "</b> x");
    Spit(dir / "w1251.htm", W("<p><b>Да</b> x"));
    // Both files go through the same build, and only the KOI8-R one has its encoding named. The
    // outputs take the names of their sources, "k.txt" and "w1251.txt", and so stand side by side
    // in one folder.
    for (const std::string name : {"k", "w1251"}) {
        std::vector<std::string> args{"build",   (dir / (name + ".htm")).string(),
                                      "--name",  "N",
                                      "--start", "<p><b>",
                                      "--end",   "</b>",
                                      "--type",  "table"};
        if (name == "k") args.insert(args.end(), {"--source-encoding", "koi8-r"});
        const test::CliRun k = Cli(args);
        ASSERT_EQ(k.rc, 0) << k.err;
    }
    EXPECT_EQ(Slurp(dir / "k.txt"), Slurp(dir / "w1251.txt"));
    // Equality alone would also hold if both tables had lost the word; this shows that the letters
    // arrived, in Windows-1251.
    EXPECT_NE(Slurp(dir / "k.txt").find(W("Да")), std::string::npos);

    // One name is unknown and the other is known but does not fit the file. Only the beginning of
    // the message is compared, as the second goes on after the name of the encoding.
    const struct {
        std::string encoding, message;
    } bad[] = {{"no-such", "dravik-cli: неизвестная кодировка: no-such\n"},
               {"utf-16be", "dravik-cli: текст файла не в кодировке UTF-16BE"}};
    for (const auto& b : bad) {
        // The text is 13 bytes long, an odd number, so it cannot be whole units of UTF-16.
        Spit(dir / "odd.htm", "<p><b>x</b> y");
        const test::CliRun r =
            Cli({"build", (dir / "odd.htm").string(), "--name", "N", "--start", "<p><b>", "--end",
                 "</b>", "--type", "csv", "--source-encoding", b.encoding});
        EXPECT_EQ(r.rc, 2);
        EXPECT_TRUE(r.err.starts_with(b.message)) << r.err;
        EXPECT_FALSE(fs::exists(dir / "odd.csv"));
    }
}

TEST_F(CliEncoding, ReplaceWorksOnTheFilesOwnCharactersAndKeepsItsEncoding) {
    // "&#8776;" is four characters of text here, not "≈"; the Greek words differ in case only.
    const std::string text = "Ωμέγα ΩΜΈΓΑ &#8776; ≈ дом\r\n𝔸 ДОМ\r\n";
    // "Σ^&" turns both "Ωμέγα" and "ΩΜΈΓΑ" into "Σωμέγα": "^&" stands for the text searched for,
    // not for the spelling found. "^p" matches the "\r\n" between "дом" and "𝔸". "^233\\^" gives
    // "й", which is byte 233 in Windows-1251, although the file is in Unicode; the code point 233
    // would be "é".
    struct Case {
        std::vector<std::string> args;
        std::string want, out;
    } cases[] = {
        {{"--find", "ωμέγα", "--with", "Σ^&"},
         "Σωμέγα Σωμέγα &#8776; ≈ дом\r\n𝔸 ДОМ\r\n",
         "Всего замен:2\n"},
        {{"--find", "ωμέγα", "--with", "x", "--case"}, text, "Текст не найден\n"},
        {{"--find", "Ωμέγα", "--with", "x", "--case"},
         "x ΩΜΈΓΑ &#8776; ≈ дом\r\n𝔸 ДОМ\r\n",
         "Всего замен:1\n"},
        {{"--find", "≈", "--with", "~"},
         "Ωμέγα ΩΜΈΓΑ &#8776; ~ дом\r\n𝔸 ДОМ\r\n",
         "Всего замен:1\n"},
        {{"--find", "дом^p𝔸", "--with", "^233\\^"},
         "Ωμέγα ΩΜΈΓΑ &#8776; ≈ й ДОМ\r\n",
         "Всего замен:1\n"},
        // In characters: the selection 22:6 is "дом\r\n𝔸".
        {{"--find", "дом", "--with", "1", "--mode", "in", "--selection", "22:6"},
         "Ωμέγα ΩΜΈΓΑ &#8776; ≈ 1\r\n𝔸 ДОМ\r\n",
         "Всего замен:1\n"},
        {{"--find", "дом", "--with", "1", "--mode", "outside", "--selection", "22:6"},
         "Ωμέγα ΩΜΈΓΑ &#8776; ≈ дом\r\n𝔸 1\r\n",
         "Всего замен:1\n"},
    };
    // The second member is the mark as a character, encoded together with the text, so each
    // encoding gets its own bytes for it. Both UTF-16 forms are tried with a mark only.
    const std::pair<std::string, std::string> encodings[] = {
        {"UTF-8", ""}, {"UTF-8", "\uFEFF"}, {"UTF-16LE", "\uFEFF"}, {"UTF-16BE", "\uFEFF"}};
    const fs::path file = dir / "u.htm";
    // Every case gives the same counts and the same text in all four forms. The selection 22:6
    // also holds with a mark in front, so the mark is not counted as a character, and "𝔸" counts
    // as one although it takes four bytes in UTF-8 and two units in UTF-16.
    for (const auto& [encoding, bom] : encodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(encoding + (bom.empty() ? "" : " with BOM") + ": " + c.args[1]);
            // Written anew for each case, because the run before has changed the file.
            Spit(file, In(encoding, bom + text));
            std::vector<std::string> args{"replace", file.string()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const test::CliRun r = Cli(args);
            ASSERT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(r.out, c.out);
            // The mark is expected back where it was, and none where the file had none.
            EXPECT_TRUE(SameBytes(Slurp(file), In(encoding, bom + c.want)));
        }
    }

    // A code page other than Windows-1251 is written back in it; a character it lacks is
    // refused with the file unchanged.
    const std::string koi8 = In("KOI8-R",
                                "Корень квадратный √2, число, которое при умножении "
                                "само на себя даёт два; дом ДОМ\r\n");
    // The sentence is long so that KOI8-R is recognised without being named.
    Spit(file, koi8);
    // KOI8-R has a byte for "≈", so this replacement can be written back. Case is ignored without
    // "--case", hence two replacements, "дом" and "ДОМ".
    test::CliRun r = Cli({"replace", file.string(), "--find", "дом", "--with", "≈"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Всего замен:2\n");
    EXPECT_TRUE(SameBytes(Slurp(file), In("KOI8-R",
                                          "Корень квадратный √2, число, которое при "
                                          "умножении само на себя даёт два; ≈ ≈\r\n")));
    const std::string before = Slurp(file);
    // KOI8-R has no "α". The search does find its text, so the refusal must come before anything
    // is written.
    r = Cli({"replace", file.string(), "--find", "≈", "--with", "α"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err,
              "dravik-cli: замена даёт символ U+03B1, которого нет в KOI8-R; файл не "
              "изменён\n");
    EXPECT_EQ(Slurp(file), before);
    // This mode is refused for the KOI8-R file although "x" could be written in it; the file must
    // again be the same.
    r = Cli({"replace", file.string(), "--find", "≈", "--with", "x", "--mode", "pieces"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(Slurp(file), before);
}

// replace reads the file as a build does, --source-encoding included: a Windows-1251 file whose
// few high bytes happen to be UTF-8 is replaced in as Windows-1251 when named so. A file read
// with bad sequences is not written back, which would put U+FFFD in their place.
TEST_F(CliEncoding, ReplaceTakesTheSourceEncodingAndKeepsBadSequences) {
    const fs::path file = dir / "w.htm";
    const std::string cp1251 = W("abc Рё def");  // "Рё" is "\xD0\xB8", "и" in UTF-8
    Spit(file, cp1251);
    // Read as UTF-8, the file says "abc и def", so "Рё" is not there. That is no error: the exit
    // status is 0 and the file stays.
    test::CliRun r = Cli({"replace", file.string(), "--find", "Рё", "--with", "X"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Текст не найден\n");
    EXPECT_EQ(Slurp(file), cp1251);
    r = Cli({"replace", file.string(), "--find", "Рё", "--with", "X", "--source-encoding",
             "windows-1251"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Всего замен:1\n");
    EXPECT_EQ(Slurp(file), "abc X def");

    std::string letters;
    // A thousand letters are just enough for one bad sequence, and at two bytes each they put it
    // at offset 2000, the number in the message. The blank after 0xD0 cannot continue a sequence,
    // so that byte is bad alone.
    for (int i = 0; i < 1000; ++i) letters += "я";
    const std::string bad = letters + "\xD0" + " дом";
    Spit(file, bad);
    // "дом" itself is read properly, but the whole file would be written again, the bad byte
    // included, so the refusal comes even though the replacement is elsewhere.
    r = Cli({"replace", file.string(), "--find", "дом", "--with", "X"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err,
              "dravik-cli: в файле неверных последовательностей байтов UTF-8: 1, первая на "
              "смещении 2000; замена записала бы вместо них U+FFFD, файл не изменён (заменить в "
              "байтах файла как в Windows-1251: --source-encoding windows-1251)\n");
    EXPECT_EQ(Slurp(file), bad);
    // Named, UTF-8 must hold throughout.
    r = Cli(
        {"replace", file.string(), "--find", "дом", "--with", "X", "--source-encoding", "utf-8"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(r.err.starts_with("dravik-cli: текст файла не в кодировке UTF-8")) << r.err;
    EXPECT_EQ(Slurp(file), bad);
    // As Windows-1251 every byte but the replaced one stays.
    r = Cli(
        {"replace", file.string(), "--find", " ", "--with", "_", "--source-encoding", "cp1251"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Всего замен:1\n");
    // The file has one blank, so one byte changes. The halves of the UTF-8 letters and the lone
    // 0xD0 pass as single characters of Windows-1251 and come back as the same bytes. The name
    // "cp1251" is taken as "windows-1251" is.
    EXPECT_TRUE(SameBytes(Slurp(file), letters + "\xD0" + "_дом"));

    // The name is refused with the same message as in a build.
    r = Cli(
        {"replace", file.string(), "--find", "x", "--with", "y", "--source-encoding", "no-such"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "dravik-cli: неизвестная кодировка: no-such\n");
}

}  // namespace
}  // namespace dravik
