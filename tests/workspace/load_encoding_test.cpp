// Loading a source that is not in Windows-1251.
#include <gtest/gtest.h>

#include "test_support.h"
#include "text/encoding.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"

namespace dravik {
namespace {
using test::Spit;
using test::TempDir;
using test::W;

// UTF-8 text in a code page, by iconv.
std::string In(const std::string& encoding, const std::string& utf8) {
    // Utf8ToUnicode's result is dereferenced at once, so the text passed in has to be valid UTF-8.
    // The false is the byte order mark flag: the bytes come without a mark.
    return EncodeText(*Utf8ToUnicode(utf8), Encoding{EncodingKind::CodePage, encoding, false});
}

// The text is converted before it is cut into pieces: the pieces hold Windows-1251 and &#N;,
// and the caption and the loaded value say which encoding the file was in.
TEST(LoadSource, ConvertsBeforeSplittingAndNamesTheEncoding) {
    // The source lies in dir and the pieces under win, so a caption that named the store's folder
    // instead of the source's would be noticed.
    TempDir dir, win;
    PieceStore store(win.Path(), 16);
    Spit(dir / "g.htm", "\xEF\xBB\xBF<p>Альфа α ≈ Омега ω</p>");
    AppState state;
    const LoadedSource s = LoadSource(dir / "g.htm", store, state);
    // In Windows-1251 this is 40 bytes, so a piece size of 16 gives pieces of 16, 16 and 8. The
    // first ends just after "&#945; " (9 + 7 bytes); the second ends inside the last reference,
    // after its "&#". Pieces are cut by bytes alone, and a reference may lie across two of them.
    const std::string want = W("<p>Альфа ") + "&#945; &#8776; " + W("Омега ") + "&#969;</p>";
    EXPECT_TRUE(s.split);
    EXPECT_EQ(s.viewText, want.substr(0, 16));
    // A split source has one entry for each piece, so the number of entries is the count Join
    // needs.
    EXPECT_EQ(store.Join(static_cast<int>(s.entries.size())), want);
    EXPECT_TRUE(s.convertedAtLoad);
    EXPECT_EQ(s.encoding.name, "UTF-8");
    EXPECT_TRUE(s.encoding.bom);
    EXPECT_EQ(s.caption, "g.htm в " + dir.Path().string() + " (UTF-8)");

    // The same store and state serve a second load. These 12 bytes are already Windows-1251, so
    // nothing is converted and the caption ends at the folder, with no encoding in brackets.
    Spit(dir / "w.htm", W("<p>Альфа</p>"));
    const LoadedSource w = LoadSource(dir / "w.htm", store, state);
    EXPECT_FALSE(w.convertedAtLoad);
    EXPECT_TRUE(w.encoding.IsCp1251());
    EXPECT_EQ(w.caption, "w.htm в " + dir.Path().string());

    // A named encoding wins over detection: the same bytes that were just found to be Windows-1251
    // are now read as CP866, and the caption says so in capitals.
    const LoadedSource given = LoadSource(dir / "w.htm", store, state, "cp866");
    EXPECT_EQ(given.caption, "w.htm в " + dir.Path().string() + " (CP866)");
    // The Cyrillic bytes of this file are not valid UTF-8, and with the encoding named by the
    // caller the load throws instead of falling back to the detected one.
    EXPECT_THROW(LoadSource(dir / "w.htm", store, state, "utf-8"), std::runtime_error);
}

// The bad sequences of a source read in its detected encoding are told to the build's check:
// how the encoding was found, how many there are and where the first one is.
TEST(LoadSource, TellsTheBadSequencesToTheCheck) {
    // A thousand two-byte letters make 2000 bytes, which fixes the offsets expected below: 1 +
    // 2000 = 2001 after a leading "a", and 20 + 2000 = 2020 after the <meta>. In the case with two
    // bad sequences the letters come twice, 2000 good ones to 2 bad, which is exactly the 1000 to
    // one that the message names.
    std::string letters;
    for (int i = 0; i < 1000; ++i) letters += "я";
    const std::string tail =
        " (в байтах от начала файла); каждая заменена знаком U+FFFD (&#65533;)";
    // Offsets count from the start of the file, the byte order mark included: in the UTF-16LE case
    // the stray byte follows 2 bytes of mark and 4 of text, hence 6.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"UTF-16LE with a stray last byte",
         "\xFF\xFE" + EncodeText(U"Да", {EncodingKind::Utf16LE}) + "B",
         {"Исходный файл прочитан как UTF-16LE по его метке порядка байтов (BOM); неверных "
          "последовательностей байтов в нём: 1, первая на смещении 6" +
          tail}},
        {"UTF-8 with two bad sequences",
         "a" + letters + "\xD0" + "a" + letters + "\xFF",
         {"Исходный файл прочитан как UTF-8 по преобладанию верных последовательностей UTF-8 (не "
          "меньше 1000 на одну неверную); неверных последовательностей байтов в нём: 2, первая на "
          "смещении 2001" +
          tail}},
        {"UTF-8 by its <meta>",
         "<meta charset=utf-8>" + letters + "\x80",
         {"Исходный файл прочитан как UTF-8 по его <meta charset>; неверных последовательностей "
          "байтов в нём: 1, первая на смещении 2020" +
          tail}},
        {"valid UTF-8", letters, {}},
        {"Windows-1251", W("Слово"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, win;
        // The long sources are split at this size, yet the offset told is still the one in the
        // file and not in a piece.
        PieceStore store(win.Path(), 64);
        Spit(dir / "g.htm", c.bytes);
        AppState state;
        // A source without bad sequences gives no lines at all, whether it was converted, as the
        // valid UTF-8 is, or not.
        EXPECT_EQ(LoadCheckLines(LoadSource(dir / "g.htm", store, state)), c.lines);
    }
}

// The command line's load, a piece at a time, against LoadSource's of the whole text: the same
// text in the same pieces, the same encoding and stamp, the same refusal, for sources in every
// encoding the detection tells (or is told) and whatever the piece size.
TEST(LoadSourceInPieces, GivesWhatTheWholeLoadGives) {
    const std::string russian =
        "<p><b>Словарь</b> собрание слов, расположенных в определённом "
        "порядке, с толкованием или переводом на другой язык. ";
    std::string text;  // a few KiB, enough for the detector
    for (int i = 0; i < 24; ++i) text += russian;
    // This <meta> agrees with the bytes it is put before; other cases pair Windows-1251 bytes with
    // a <meta> that contradicts them.
    const std::string head = "<html><head><meta charset=\"windows-1251\"></head><body>";
    struct Case {
        const char* what;
        std::string bytes;
        // Passed to both loads as the named encoding; empty leaves the choice to detection.
        std::string given;
    } cases[] = {
        {"Windows-1251", W(text), ""},
        {"Windows-1251, its <meta>", W(head + text), ""},
        {"Windows-1251, a <meta> of UTF-8", W("<meta charset=utf-8>" + text), ""},
        {"Windows-1251, a <meta> of KOI8-R", W("<meta charset=koi8-r>" + text), ""},
        {"Windows-1251 named", W(text), "cp1251"},
        {"ASCII", std::string(3000, 'a'), ""},
        {"ASCII, one high byte at the end", std::string(3000, 'a') + "\xE0", ""},
        {"ASCII, one quote of Windows-1251", std::string(3000, 'a') + "\x92s" + std::string(9, 'a'),
         ""},
        {"ASCII, UTF-8 at the start", "\xC3\xA9" + std::string(3000, 'a'), ""},
        {"ASCII, a lead byte before ASCII",
         std::string(1500, 'a') + "\xD0" + "a" + std::string(1500, 'a'), ""},
        {"UTF-8", text, ""},
        {"UTF-8, a few letters", std::string(3000, 'a') + "α ≈ é", ""},
        {"Latin-1 by its <meta>",
         "<meta charset=iso-8859-1>" + std::string(3000, 'a') + "caf\xE9 cr\xE8me", ""},
        {"UTF-8 after a byte order mark", "\xEF\xBB\xBF" + text, ""},
        {"UTF-8 cut short at its end", text + "\xD0", ""},
        {"UTF-8, one Windows-1251 letter", text + W("я"), ""},
        {"UTF-16LE", "\xFF\xFE" + EncodeText(*Utf8ToUnicode(text), {EncodingKind::Utf16LE}), ""},
        {"UTF-16BE", "\xFE\xFF" + EncodeText(*Utf8ToUnicode(text), {EncodingKind::Utf16BE}), ""},
        {"KOI8-R", In("KOI8-R", text), ""},
        {"CP866", In("CP866", text), ""},
        {"KOI8-R named", In("KOI8-R", text), "koi8-r"},
        {"Windows-1251 named UTF-8", W(text), "utf-8"},
        {"an encoding nobody knows", W(text), "no-such-code"},
        {"UTF-8, a sequence cut short in the middle", text + "\xD0" + "a" + text, ""},
        {"UTF-8, bad sequences at both ends", "\xE2\x89" + text + "\xC3", ""},
        {"UTF-8 after its mark, a byte no UTF-8 holds", "\xEF\xBB\xBF" + text + "\xFF" + text, ""},
        {"UTF-8 by its <meta>, a bad sequence", "<meta charset=utf-8>" + text + "\x80" + text, ""},
        {"UTF-8, one bad sequence to too few letters",
         std::string(3000, 'a') + "Слово" + "\xD0" + "a" + std::string(3000, 'a'), ""},
        {"UTF-8 named, a sequence cut short", text + "\xD0" + "a" + text, "utf-8"},
        {"UTF-16LE, a stray last byte",
         "\xFF\xFE" + EncodeText(*Utf8ToUnicode(text), {EncodingKind::Utf16LE}) + "x", ""},
        {"UTF-16BE, a lone surrogate",
         "\xFE\xFF" + EncodeText(*Utf8ToUnicode(text), {EncodingKind::Utf16BE}) +
             std::string("\xDC\x00", 2) + EncodeText(*Utf8ToUnicode(text), {EncodingKind::Utf16BE}),
         ""},
    };
    // Size 1 makes every byte a piece, and 7 is shorter than the 8 bytes of "&#65533;", so such a
    // reference has to run over a cut. The last size is longer than any text here and covers the
    // load that isn't split.
    const size_t pieceSizes[] = {1, 7, 64, 1000, 100000};
    for (const Case& c : cases) {
        for (const size_t pieceSize : pieceSizes) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(pieceSize));
            TempDir dir, win;
            Spit(dir / "g.htm", c.bytes);
            // Both stores may share one folder because a store in memory writes no files. They are
            // separate, as are the two states, so that neither load can pass by reading what the
            // other left.
            const PieceStore wholeStore = PieceStore::InMemory(win.Path(), pieceSize);
            const PieceStore store = PieceStore::InMemory(win.Path(), pieceSize);
            AppState wholeState, state;
            // An optional stays empty when its load throws, which is how a refusal is told from a
            // result further down.
            std::optional<LoadedSource> whole, pieces;
            std::string wholeError, error;
            try {
                whole = LoadSource(dir / "g.htm", wholeStore, wholeState, c.given);
            } catch (const std::exception& e) {
                wholeError = e.what();
            }
            try {
                pieces = LoadSourceInPieces(dir / "g.htm", store, state, c.given);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // Messages are compared, not exception types; two successful loads both leave an empty
            // string. The check is an ASSERT because the lines below dereference both results.
            ASSERT_EQ(error, wholeError);
            ASSERT_EQ(pieces.has_value(), whole.has_value());
            // Both loads refused the source in the same words, so there is no result to compare.
            if (!whole) continue;
            EXPECT_EQ(pieces->viewText, whole->viewText);
            EXPECT_EQ(pieces->entries, whole->entries);
            EXPECT_EQ(pieces->split, whole->split);
            EXPECT_EQ(pieces->title, whole->title);
            EXPECT_EQ(pieces->caption, whole->caption);
            EXPECT_EQ(pieces->encoding.kind, whole->encoding.kind);
            EXPECT_EQ(pieces->encoding.name, whole->encoding.name);
            EXPECT_EQ(pieces->encoding.bom, whole->encoding.bom);
            EXPECT_EQ(pieces->convertedAtLoad, whole->convertedAtLoad);
            EXPECT_EQ(pieces->foundBy, whole->foundBy);
            // Count and offset belong to the whole file, so the load in pieces has to carry them
            // across its pieces and cannot start again at each.
            EXPECT_EQ(pieces->bad.count, whole->bad.count);
            EXPECT_EQ(pieces->bad.first, whole->bad.first);
            EXPECT_EQ(LoadCheckLines(*pieces), LoadCheckLines(*whole));
            EXPECT_EQ(state.SrcStamp.hash, wholeState.SrcStamp.hash);
            EXPECT_EQ(state.SrcStamp.recent, wholeState.SrcStamp.recent);
            EXPECT_EQ(state.SrcName, wholeState.SrcName);
            EXPECT_EQ(state.SrcFolder, wholeState.SrcFolder);
            // An unsplit source still has one entry, "000", but no piece is stored for it, so the
            // number of entries alone would make the loop load a missing piece.
            const int count = whole->split ? static_cast<int>(whole->entries.size()) : 0;
            for (int k = 1; k <= count; ++k)
                ASSERT_EQ(store.LoadPiece(k), wholeStore.LoadPiece(k)) << "piece " << k;
            // Taken, every piece is gone and no other with it.
            for (int k = 1; k <= count; ++k) {
                // Only the store under test is emptied. The other is read with LoadPiece, which
                // leaves its pieces in place as the reference for the next rounds.
                EXPECT_EQ(store.TakePiece(k), wholeStore.LoadPiece(k)) << "piece " << k;
                EXPECT_THROW(store.LoadPiece(k), FileError);
                // The last piece has no successor, and loading one would throw.
                if (k < count) {
                    EXPECT_EQ(store.LoadPiece(k + 1), wholeStore.LoadPiece(k + 1));
                }
            }
        }
    }
}

}  // namespace
}  // namespace dravik
