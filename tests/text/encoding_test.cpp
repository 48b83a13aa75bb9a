/*
 * Checks how the bytes of a source become the program's text, which is Windows-1251 with decimal
 * references such as "&#945;" for characters that code page lacks. Most tests build bytes whose
 * encoding is known, pass them to ToProgramText and compare the encoding named, the evidence it
 * was found by, the text and any bad sequences counted. The rest call DetectEncoding, DecodeText,
 * EncodeText, FoldCase or FindMetaCharset directly. Plain literals here are UTF-8 and W() gives
 * their Windows-1251 bytes, so mixing the two up changes what a case tests. The tests share only
 * constant texts and helpers, and can run in any order.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "glossary.h"
#include "test_support.h"
#include "text/codepage.h"

namespace dravik {
namespace {

using test::W;

// Bytes of UTF-8 text in another encoding, made by iconv: independent of the program's own
// decoders and encoders.
std::string Iconv(const std::string& utf8, const std::string& to) {
    // `utf8` must be well formed, since the result of Utf8ToUnicode is dereferenced unchecked. No
    // byte order mark is added here: a caller that wants one puts U+FEFF in front of the text, and
    // it is encoded like any other character.
    return EncodeText(*Utf8ToUnicode(utf8), Encoding{EncodingKind::CodePage, to, false});
}

// `meta` lands inside the head, where a charset declaration counts. It is spliced in as it stands,
// so the same call with another charset value also builds the text expected after conversion.
std::string Html(const std::string& meta, const std::string& body) {
    return "<html><head><title>T</title>" + meta + "</head><body>\r\n" + body + "</body></html>";
}

// Greek, IPA, "≈", a character beyond the 16-bit range, box drawing and "√", among Russian text
// and the typography Windows-1251 holds.
const std::string kBody =
    "<p><b>Альфа</b> первая буква греческого алфавита: α, Ω; звучит как [ɑ], знак ≈ "
    "«приблизительно» — и 𝔸.\r\n"
    "<p><b>Корень</b> √2 таблица:\r\n┌─┐\r\n│x│\r\n└─┘\r\n"
    "<p><b>Слово</b> единица речи, которая служит для выражения понятия о предмете.\r\n";
// What kBody must become. Characters of Windows-1251 stay single bytes, the others turn into
// decimal references: "≈" is U+2248, so "&#8776;". The letter beyond 16 bits is U+1D538 and gives
// one reference, "&#120120;", even from UTF-16, where it takes two units. A change to kBody needs
// the same change here.
const std::string kBodyTwin =
    W("<p><b>Альфа</b> первая буква греческого алфавита: ") + "&#945;, &#937;; " +
    W("звучит как [") + "&#593;" + W("], знак ") + "&#8776; " + W("«приблизительно» — и ") +
    "&#120120;.\r\n" + W("<p><b>Корень</b> ") + "&#8730;2 " + W("таблица:") +
    "\r\n&#9484;&#9472;&#9488;\r\n&#9474;x&#9474;\r\n&#9492;&#9472;&#9496;\r\n" +
    W("<p><b>Слово</b> единица речи, которая служит для выражения понятия о предмете.\r\n");

// What KOI8-R and CP866 both hold: Russian, box drawing and "√".
const std::string kCodePageBody =
    "<p><b>Корень</b> квадратный √2, число, которое при умножении само на себя даёт два.\r\n"
    "┌─┐\r\n│x│\r\n└─┘\r\n"
    "<p><b>Слово</b> единица речи, которая служит для выражения понятия о предмете.\r\n";
// The twin of kCodePageBody, to be kept in step with it. The text avoids Greek and IPA because
// neither KOI8-R nor CP866 could encode them, yet it still needs references for "√" and the box
// drawing.
const std::string kCodePageTwin =
    W("<p><b>Корень</b> квадратный ") + "&#8730;" +
    W("2, число, которое при умножении само на себя даёт два.\r\n") +
    "&#9484;&#9472;&#9488;\r\n&#9474;x&#9474;\r\n&#9492;&#9472;&#9496;\r\n" +
    W("<p><b>Слово</b> единица речи, которая служит для выражения понятия о предмете.\r\n");

// Each case pairs an encoding with the evidence for it. The wanted texts show two more rules: a
// byte order mark does not reach the text, and a charset declared in a <meta> is rewritten to
// windows-1251 with its quotes and the rest of the tag untouched, so that the text does not
// contradict its own declaration.
TEST(Encoding, EveryEncodingGivesTheWindows1251TextWithReferences) {
    const std::string bom8 = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;
        // The evidence that decided. A mark outranks a <meta>: UTF-16LE with both is expected as
        // FoundBy::Bom, though its <meta> is still rewritten.
        FoundBy by;
        std::string want;
    } cases[] = {
        {"UTF-8", Html("", kBody), "UTF-8", FoundBy::Utf8, Html("", kBodyTwin)},
        {"UTF-8 with BOM", bom8 + Html("", kBody), "UTF-8", FoundBy::Bom, Html("", kBodyTwin)},
        {"UTF-16LE with BOM", Iconv("\uFEFF" + Html("", kBody), "UTF-16LE"), "UTF-16LE",
         FoundBy::Bom, Html("", kBodyTwin)},
        {"UTF-16BE with BOM", Iconv("\uFEFF" + Html("", kBody), "UTF-16BE"), "UTF-16BE",
         FoundBy::Bom, Html("", kBodyTwin)},
        {"UTF-8, <meta charset>", Html("<meta charset=\"utf-8\">", kBody), "UTF-8", FoundBy::Meta,
         Html("<meta charset=\"windows-1251\">", kBodyTwin)},
        {"UTF-8, http-equiv",
         Html("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">", kBody),
         "UTF-8", FoundBy::Meta,
         Html("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">",
              kBodyTwin)},
        {"UTF-16LE with BOM and a meta",
         Iconv("\uFEFF" + Html("<meta charset=utf-16>", kBody), "UTF-16LE"), "UTF-16LE",
         FoundBy::Bom, Html("<meta charset=windows-1251>", kBodyTwin)},
        {"KOI8-R", Iconv(Html("", kCodePageBody), "KOI8-R"), "KOI8-R", FoundBy::Detector,
         Html("", kCodePageTwin)},
        {"CP866", Iconv(Html("", kCodePageBody), "CP866"), "CP866", FoundBy::Detector,
         Html("", kCodePageTwin)},
        {"KOI8-R, <meta charset>", Iconv(Html("<meta charset='koi8-r'>", kCodePageBody), "KOI8-R"),
         "KOI8-R", FoundBy::Meta, Html("<meta charset='windows-1251'>", kCodePageTwin)},
        {"Windows-1251", Html("", kBodyTwin), "Windows-1251", FoundBy::Default,
         Html("", kBodyTwin)},
        {"Windows-1251, <meta charset>", Html("<meta charset=windows-1251>", kBodyTwin),
         "Windows-1251", FoundBy::Meta, Html("<meta charset=windows-1251>", kBodyTwin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceText source = ToProgramText(c.bytes);
        EXPECT_EQ(source.detection.encoding.name, c.name);
        EXPECT_EQ(source.detection.by, c.by);
        // Windows-1251 input is already in the program's form, so it alone counts as not
        // converted, whether a <meta> named it or it was the default.
        EXPECT_EQ(source.convertedAtLoad, c.name != "Windows-1251");
        EXPECT_TRUE(test::SameBytes(source.text, c.want));
    }
    // The code pages' own bytes, as written by hand: "Да" in KOI8-R and in CP866.
    EXPECT_EQ(ToProgramText("\xE4\xC1", "koi8-r").text, W("Да"));
    // Two bytes are too few to detect a code page from, hence the encoding given by name.
    EXPECT_EQ(ToProgramText("\x84\xA0", "cp866").text, W("Да"));
}

// Windows-1251 sources in every shape met so far and made up: none is taken for anything else,
// and each is kept byte for byte.
TEST(Encoding, Windows1251SourcesAreNeverMisread) {
    namespace fs = std::filesystem;
    // A description for the trace, then the bytes. The same bytes serve as input and as the
    // expected text.
    std::vector<std::pair<std::string, std::string>> sources;
    const fs::path data = DRAVIK_TEST_DATA;
    sources.emplace_back("samples/glossary.htm",
                         test::Slurp(data.parent_path().parent_path() / "samples/glossary.htm"));
    for (const auto& entry : fs::directory_iterator(data / "rtf"))
        if (entry.path().extension() == ".rtf")
            sources.emplace_back(entry.path().filename().string(), test::Slurp(entry.path()));
    sources.emplace_back("generated glossary, 2 MB", bench::MakeGlossary({2u << 20, 7}));
    sources.emplace_back("generated glossary, 20 KB", bench::MakeGlossary({20u << 10, 11}));

    // Capitals sit at 0xC0-0xDF in Windows-1251, where KOI8-R has its small letters, so a text
    // heavy in capitals is a likely one to be mistaken for KOI8-R.
    std::string headings, capitals;
    const char* words[] = {"АБРАМ", "ВАВИЛОН", "ГОЛГОФА", "ДАВИД", "ЕГИПЕТ", "ИЕРИХОН"};
    for (int i = 0; i < 60; ++i) {
        headings += W("<p><b>") + W(words[i % 6]) + W("</b> город, упомянутый в книге.\r\n");
        capitals += W(words[i % 6]) + W(" ЦАРЬ И ПРОРОК\r\n");
    }
    sources.emplace_back("capital headings", headings);
    sources.emplace_back("all capitals", capitals);
    sources.emplace_back("Ukrainian", W("Україна — це держава. Її столиця — Київ. Історія і "
                                        "культура є багатими; ґанок.\r\n"));
    sources.emplace_back("Serbian", W("Ђорђе је у Београду; љубав, њива, ћерка, џеп, ја.\r\n"));
    sources.emplace_back("typography", W("«Слово» — «дело» … № 5, ёлка, Ёж, “цитата” ‰ € ™ "
                                         "§ © ® ° ± µ ¶ · \u00A0 "));
    // Texts with few bytes in the main Russian range 0xC0-0xFF. The second keeps to letters of
    // 0x80-0xBF, values that are continuation bytes in UTF-8.
    std::string symbols, serbian;
    for (int i = 0; i < 20; ++i) {
        symbols += W("— «§ 5» … № 7 ‰ ± ° • ™ “А” ");
        serbian += W("Ђђ Љљ Њњ Ћћ Џџ Јј Ѕѕ Її Єє Ўў ");
    }
    sources.emplace_back("mostly symbols", symbols);
    sources.emplace_back("mostly letters of 0x80-0xBF", serbian);
    sources.emplace_back("one word", W("Словарь"));
    // The mark alone proves nothing: "Слово" and "Словарь" start with 0xD1 0xEB, and 0xEB cannot
    // continue a UTF-8 sequence. With the claim rejected, the three bytes of the mark stay in the
    // text like any others.
    sources.emplace_back("a UTF-8 BOM, then Windows-1251", "\xEF\xBB\xBF" + W("Словарь"));
    // A <meta> that is not believed is not rewritten either: the text must equal the input, so
    // "charset=utf-8" remains in it.
    sources.emplace_back("meta utf-8 on Windows-1251", Html("<meta charset=utf-8>", W("Слово")));
    sources.emplace_back("meta iso-8859-1 on Windows-1251",
                         Html("<meta http-equiv=Content-Type content='text/html; "
                              "charset=iso-8859-1'>",
                              headings));
    sources.emplace_back("meta of a name nothing knows",
                         Html("<meta charset=x-no-such-code-page>", headings));
    std::string every;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. The bytes include NUL, which must survive too.
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
    sources.emplace_back("every byte", every + every);

    for (const auto& [what, bytes] : sources) {
        SCOPED_TRACE(what);
        const SourceText source = ToProgramText(bytes);
        EXPECT_TRUE(source.detection.encoding.IsCp1251()) << source.detection.encoding.name;
        EXPECT_FALSE(source.convertedAtLoad);
        EXPECT_TRUE(test::SameBytes(source.text, bytes));
    }
}

// Box drawing, which both code pages hold, makes a text of one look like the other read as
// Windows-1251 and misleads the detector; a few Russian words among it are enough.
TEST(Encoding, BoxDrawingDoesNotHideTheCodePage) {
    // The table is repeated so that box drawing far outweighs the letters. The sentence put before
    // it supplies the few Russian words that have to settle the code page.
    std::string table;
    for (int i = 0; i < 4; ++i)
        table +=
            "┌──────────┬──────────┐\r\n│ слово    │ корень   │\r\n"
            "├──────────┼──────────┤\r\n└──────────┴──────────┘\r\n";
    const std::string text = "<p><b>Таблица</b> слова и корни, которые в ней собраны\r\n" + table;
    for (const char* codePage : {"KOI8-R", "CP866"}) {
        const SourceText source = ToProgramText(Iconv(text, codePage));
        EXPECT_EQ(source.detection.encoding.name, codePage);
        // The expected text comes from the UTF-8 original by way of ToCp1251WithReferences, so a
        // wrong guess between the two code pages shows up as different letters as well as a
        // different name.
        EXPECT_EQ(source.text, ToCp1251WithReferences(*Utf8ToUnicode(text)));
    }
}

// A mark or <meta> is only a claim. Plain ASCII reads the same in UTF-8 and Windows-1251, so
// "charset=utf-8" over it decides nothing and the default stands. A <meta> legible as single bytes
// cannot sit in UTF-16 text, and one after the head is not looked at.
TEST(Encoding, ClaimsThatTheBytesDoNotBearOutArePassedOver) {
    struct Case {
        const char* what;
        // The UTF-16 case gives its length, 6, because its bytes include NULs that would end a
        // plain literal early.
        std::string bytes;
        std::string name;
        FoundBy by;
    } cases[] = {
        {"ASCII only, meta utf-8", Html("<meta charset=utf-8>", "plain &#945;"), "Windows-1251",
         FoundBy::Default},
        {"meta utf-16 in a UTF-8 head", Html("<meta charset=utf-16>", "α"), "UTF-8", FoundBy::Utf8},
        {"meta of an unknown name, UTF-8", Html("<meta charset=x-none>", "α"), "UTF-8",
         FoundBy::Utf8},
        {"meta after the head", "<head></head><body><meta charset=koi8-r>\xCE\xB1", "UTF-8",
         FoundBy::Utf8},
        {"UTF-16LE BOM, lone surrogate", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), "Windows-1251",
         FoundBy::Default},
        {"UTF-8 BOM, then an overlong form", "\xEF\xBB\xBF\xC0\xAF", "Windows-1251",
         FoundBy::Default},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Detection alone is called here; no text is converted.
        const Detection d = DetectEncoding(c.bytes);
        EXPECT_EQ(d.encoding.name, c.name);
        EXPECT_EQ(d.by, c.by);
    }
}

std::string Times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// A byte order mark, a <meta> or the run of the bytes tells the encoding; the few byte sequences
// not valid in it are each one U+FFFD, "&#65533;" in the text, counted, the first one's offset
// in the file kept. UTF-8 must hold a thousand well-formed sequences of more than one byte to
// each bad one, UTF-16 a thousand characters to each lone surrogate; a stray last byte never
// stands against a mark of UTF-16.
TEST(Encoding, BadSequencesOfABorneOutEncodingAreReplacementCharacters) {
    // Exactly the least number that excuses one bad sequence. It takes 2000 bytes in UTF-8 and in
    // UTF-16, which the offsets below build on.
    const std::string letters = Times("я", 1000);  // a thousand sequences of two bytes
    const std::string fffd = "&#65533;";
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;
        FoundBy by;
        std::string text;  // the program's text
        // `first` counts bytes of the file, with the mark and the <meta> as they were before
        // conversion: 2 + 2000 = 2002 after a UTF-16 mark, 3 + 2000 = 2003 after a UTF-8 one, 20 +
        // 2000 = 2020 after "<meta charset=utf-8>".
        size_t count, first;
    } cases[] = {
        {"UTF-16LE after its mark, a stray last byte", "\xFF\xFE" + Iconv("Да", "UTF-16LE") + "B",
         "UTF-16LE", FoundBy::Bom, W("Да") + fffd, 1, 6},
        {"UTF-16BE after its mark, a stray last byte", "\xFE\xFF" + Iconv("Да", "UTF-16BE") + "B",
         "UTF-16BE", FoundBy::Bom, W("Да") + fffd, 1, 6},
        {"UTF-16LE after its mark, one lone surrogate to a thousand letters",
         "\xFF\xFE" + Iconv(letters, "UTF-16LE") + std::string("\x00\xD8", 2) +
             Iconv("a", "UTF-16LE"),
         "UTF-16LE", FoundBy::Bom, W(letters) + fffd + "a", 1, 2002},
        {"UTF-8, a sequence cut short, a thousand letters to it", letters + "\xD0" + "a", "UTF-8",
         FoundBy::Utf8, W(letters) + fffd + "a", 1, 2000},
        {"UTF-8, three bytes cut short at the start", "\xE2\x89" + letters, "UTF-8", FoundBy::Utf8,
         fffd + W(letters), 1, 0},
        {"UTF-8 after its mark, a Windows-1251 letter at the end",
         "\xEF\xBB\xBF" + letters + W("ж"), "UTF-8", FoundBy::Bom, W(letters) + fffd, 1, 2003},
        {"UTF-8 by its <meta>, a byte no UTF-8 holds", "<meta charset=utf-8>" + letters + "\xFF",
         "UTF-8", FoundBy::Meta, "<meta charset=windows-1251>" + W(letters) + fffd, 1, 2020},
        {"two bad sequences, two thousand letters", letters + "\x80" + letters + "\xC1", "UTF-8",
         FoundBy::Utf8, W(letters) + fffd + W(letters) + fffd, 2, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceText source = ToProgramText(c.bytes);
        EXPECT_EQ(source.detection.encoding.name, c.name);
        EXPECT_EQ(source.detection.by, c.by);
        EXPECT_TRUE(source.convertedAtLoad);
        EXPECT_TRUE(test::SameBytes(source.text, c.text));
        EXPECT_EQ(source.bad.count, c.count);
        EXPECT_EQ(source.bad.first, c.first);
        // Named, the encoding must hold throughout.
        EXPECT_THROW(ToProgramText(c.bytes, c.name), std::runtime_error);
    }

    // One bad sequence too many, and the bytes are Windows-1251 as they stand.
    const std::string fewer = Times("я", 999) + "\xD0" + "a";
    // With 999 letters to one bad sequence UTF-8 is given up as a whole: the bytes pass unchanged,
    // no replacement character is put in, and nothing is counted as bad.
    const SourceText cp1251 = ToProgramText(fewer);
    EXPECT_TRUE(cp1251.detection.encoding.IsCp1251()) << cp1251.detection.encoding.name;
    EXPECT_TRUE(test::SameBytes(cp1251.text, fewer));
    EXPECT_EQ(cp1251.bad.count, 0u);
}

// Each ill-formed sequence is one U+FFFD for its maximal subpart: the longest start of a
// well-formed sequence, else one byte, the byte that breaks it read again.
TEST(Encoding, AnIllFormedUtf8SequenceIsAReplacementCharacterForEachMaximalSubpart) {
    // Four thousand letters, as the worst case below holds four bad sequences and each needs a
    // thousand well-formed ones. With fewer, the text would fall back to Windows-1251.
    const std::string letters = Times("я", 4000);
    const std::string fffd = "&#65533;";
    // The count depends on where a sequence stops being possible. 0xE2 0x89 could still start a
    // character, so both bytes make one U+FFFD. After 0xED only 0x80-0x9F may follow, so in ED A0
    // 80 each byte stands alone and makes three. In E2 89 E2 89 88 the second E2 ends the first
    // sequence and then begins a good "≈".
    const struct {
        const char* bytes;
        std::string text;  // what they become in the program's text
        size_t count, first;
    } cases[] = {
        {"\xE2\x89", fffd, 1, 0},
        {"\xF0\x9F\x98", fffd, 1, 0},
        {"\xC0\xAF", Times(fffd, 2), 2, 0},
        {"\xE0\x80\xAF", Times(fffd, 3), 3, 0},
        {"\xED\xA0\x80", Times(fffd, 3), 3, 0},
        {"\xF4\x90\x80\x80", Times(fffd, 4), 4, 0},
        {"\x80\x80", Times(fffd, 2), 2, 0},
        {"\xF5", fffd, 1, 0},
        {"\xE2\x89\xE2\x89\x88", fffd + "&#8776;", 1, 0},
        {"\xC3\xA9\xC3", "&#233;" + fffd, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The closing "a" breaks any sequence still open and must itself come through, which shows
        // that the breaking byte is not swallowed.
        const SourceText source = ToProgramText(letters + c.bytes + "a");
        EXPECT_EQ(source.detection.encoding.name, "UTF-8");
        EXPECT_TRUE(test::SameBytes(source.text, W(letters) + c.text + "a"));
        EXPECT_EQ(source.bad.count, c.count);
        // Offsets in the table are relative to the case's own bytes, after 8000 bytes of letters:
        // the last case has its bad byte at 8002.
        EXPECT_EQ(source.bad.first, letters.size() + c.first);
    }
}

// A named encoding is used without weighing evidence, but strictly: bytes that are not valid in it
// throw instead of turning into replacement characters. Names are taken with surrounding blanks,
// in either case, and as "utf8" too.
TEST(Encoding, AGivenEncodingOverridesTheDetection) {
    const std::string koi8 = Iconv("Да", "KOI8-R");  // too short for the detector
    EXPECT_TRUE(ToProgramText(koi8).detection.encoding.IsCp1251());
    const SourceText forced = ToProgramText(koi8, " KOI8-R ");
    EXPECT_EQ(forced.text, W("Да"));
    EXPECT_EQ(forced.detection.by, FoundBy::Given);

    const std::string utf8 = Html("<meta charset=utf-8>", "Слово");
    // Naming windows-1251 keeps even well-formed UTF-8 as it stands, its "charset=utf-8" included.
    const SourceText kept = ToProgramText(utf8, "windows-1251");
    EXPECT_EQ(kept.text, utf8);
    EXPECT_FALSE(kept.convertedAtLoad);

    // "utf-16" leaves the byte order open, and the mark settles it: FE FF gives UTF-16BE. The mark
    // is then dropped from the text.
    const SourceText be = ToProgramText(Iconv("\uFEFFЖ", "UTF-16BE"), "utf-16");
    EXPECT_EQ(be.detection.encoding.name, "UTF-16BE");
    EXPECT_EQ(be.text, W("Ж"));
    EXPECT_EQ(ToProgramText("\xEF\xBB\xBF\xCE\xB1", "utf8").text, "&#945;");

    EXPECT_THROW(ToProgramText(utf8, "no-such-encoding"), std::runtime_error);
    // iconv reads such a suffix as leave to approximate characters; here it makes the name an
    // unknown one.
    EXPECT_THROW(ToProgramText(utf8, "utf-8//TRANSLIT"), std::runtime_error);
    EXPECT_THROW(ToProgramText(W("Слово"), "utf-8"), std::runtime_error);
}

// DecodeText returns no value for an ill-formed input, however small the fault, unlike
// ToProgramText, which tolerates a few in a detected encoding.
TEST(Encoding, DecodersAreStrictAndRoundTripExactly) {
    const Encoding utf8{EncodingKind::Utf8, "UTF-8", false};
    const Encoding le{EncodingKind::Utf16LE, "UTF-16LE", false};
    const Encoding be{EncodingKind::Utf16BE, "UTF-16BE", false};
    struct Bad {
        const char* what;
        std::string bytes;
        // Refers to one of the three encodings above, which must therefore outlive the table.
        const Encoding& encoding;
    } bad[] = {
        {"overlong two bytes", "\xC0\x80", utf8},
        {"overlong three bytes", "\xE0\x80\xAF", utf8},
        {"surrogate", "\xED\xA0\x80", utf8},
        {"above U+10FFFF", "\xF4\x90\x80\x80", utf8},
        {"cut short", "a\xE2\x89", utf8},
        {"lone continuation", "a\x80", utf8},
        {"odd length", "a", le},
        {"high surrogate at the end", std::string("\x3D\xD8", 2), le},
        {"low surrogate alone", std::string("\xDC\x00", 2), be},
        {"high surrogate, then no low one", std::string("\xD8\x3D\x00\x41", 4), be},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(DecodeText(b.bytes, b.encoding));
    }
    // One character for each length of UTF-8 sequence from one byte to four; the last also needs a
    // surrogate pair in UTF-16. The line end checks that CR LF is not altered.
    const std::u32string text = U"a\u00E9\u0416\u2248\U0001D538\r\n";
    for (const Encoding* e : {&utf8, &le, &be}) {
        SCOPED_TRACE(e->name);
        Encoding withBom = *e;
        withBom.bom = true;
        for (const Encoding& enc : {*e, withBom}) {
            // With `bom` set, encoding must write the mark and decoding must take it off again, so
            // the same `text` comes back both ways.
            const std::string bytes = EncodeText(text, enc);
            EXPECT_EQ(bytes, Iconv(UnicodeToUtf8((enc.bom ? U"\uFEFF" : U"") + text), e->name));
            EXPECT_EQ(DecodeText(bytes, enc), text);
        }
    }
    // EncodeText refuses a character the code page lacks; it does not fall back to a reference or
    // a question mark.
    EXPECT_THROW(EncodeText(U"\u2248", Encoding{EncodingKind::CodePage, "CP866", false}),
                 EncodingError);
}

TEST(Encoding, SimpleCaseFolding) {
    // Folding maps one character to one character. Both "Σ" and the final "ς" go to "σ", so the
    // three compare equal; a character without a simple folding comes back unchanged.
    const std::pair<char32_t, char32_t> folds[] = {
        {U'A', U'a'},
        {U'z', U'z'},
        {U'Ж', U'ж'},
        {U'Ё', U'ё'},
        {U'Ω', U'ω'},
        {U'Σ', U'σ'},
        {U'ς', U'σ'},
        {U'ẞ', U'ß'},
        {U'\u0130', U'\u0130'},          // İ folds to two characters only: no simple folding
        {U'\U00010400', U'\U00010428'},  // Deseret
        {U'\uAB70', U'\u13A0'},          // Cherokee folds to its capitals
        {U'≈', U'≈'},
    };
    // The cast makes a failure print the code point as a number.
    for (const auto& [from, to] : folds) EXPECT_EQ(FoldCase(from), to) << int(from);
}

// The charset must be an attribute of a <meta> or part of its content, and stand before the head
// ends or the body begins. The word as the value of `name`, or in a title, does not count. The
// case with 70,000 blanks requires the search to give up before it gets that far.
TEST(Encoding, MetaCharsetInTheHead) {
    struct Case {
        std::string text;
        std::string value;  // "" when none is found
    } cases[] = {
        {"<meta charset=utf-8>", "utf-8"},
        {"<meta charset = \"UTF-8\" />", "UTF-8"},
        {"<meta content='text/html;charset=koi8-r' http-equiv=content-type>", "koi8-r"},
        {"<meta name=x><meta charset=cp866>", "cp866"},
        {"<meta name=charset content=x>", ""},
        {"<head></head><meta charset=utf-8>", ""},
        {"<body><meta charset=utf-8>", ""},
        {"<title>charset=utf-8</title>", ""},
        {std::string(70000, ' ') + "<meta charset=utf-8>", ""},
    };
    for (const Case& c : cases) {
        const auto found = FindMetaCharset(c.text);
        // `pos` and `length` cover the bare value without its quotes, in the spelling of the text.
        EXPECT_EQ(found ? c.text.substr(found->pos, found->length) : "", c.value) << c.text;
    }
}

}  // namespace
}  // namespace dravik
