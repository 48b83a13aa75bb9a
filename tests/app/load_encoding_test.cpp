// Loading a source that is not in Windows-1251.
#include <gtest/gtest.h>

#include "app/load_source.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Spit;
using test::TempDir;
using test::W;

// The text is converted before it is cut into pieces: the pieces hold Windows-1251 and &#N;,
// and the caption and the loaded value say which encoding the file was in.
TEST(LoadSource, ConvertsBeforeSplittingAndNamesTheEncoding) {
    TempDir dir, win;
    PieceStore store(win.Path(), 16);
    // The three bytes in front are the UTF-8 byte order mark. It must not reach the pieces, so
    // `want` has no trace of it and only encoding.bom remembers it.
    Spit(dir / "g.htm", "\xEF\xBB\xBF<p>Альфа α ≈ Омега ω</p>");
    AppState state;
    const LoadedSource s = LoadSource(dir / "g.htm", store, state);
    // Greek letters and ≈ have no byte in Windows-1251, so they become decimal code points: α is
    // U+03B1, hence &#945;.
    const std::string want = W("<p>Альфа ") + "&#945; &#8776; " + W("Омега ") + "&#969;</p>";
    EXPECT_TRUE(s.split);
    // Pieces are measured in converted bytes: "<p>Альфа " takes 9 and "&#945; " takes 7, which
    // makes 16. Cut before conversion, 16 bytes would be the mark, "<p>" and five two-byte
    // letters, ending before α.
    EXPECT_EQ(s.viewText, want.substr(0, 16));
    EXPECT_EQ(store.Join(static_cast<int>(s.entries.size())), want);
    EXPECT_TRUE(s.convertedAtLoad);
    EXPECT_EQ(s.encoding.name, "UTF-8");
    EXPECT_TRUE(s.encoding.bom);
    EXPECT_EQ(s.caption, "g.htm в " + dir.Path().string() + " (UTF-8)");

    // 12 bytes, already in Windows-1251: nothing is converted, and the caption then names no
    // encoding.
    Spit(dir / "w.htm", W("<p>Альфа</p>"));
    const LoadedSource w = LoadSource(dir / "w.htm", store, state);
    EXPECT_FALSE(w.convertedAtLoad);
    EXPECT_TRUE(w.encoding.IsCp1251());
    EXPECT_EQ(w.caption, "w.htm в " + dir.Path().string());

    // A named encoding wins over detection: the same bytes are now read as CP866, and the caption
    // says so.
    const LoadedSource given = LoadSource(dir / "w.htm", store, state, "cp866");
    EXPECT_EQ(given.caption, "w.htm в " + dir.Path().string() + " (CP866)");
    // "А" is the byte C0 in Windows-1251, which never occurs in UTF-8, so a wrongly named encoding
    // is refused, not patched up.
    EXPECT_THROW(LoadSource(dir / "w.htm", store, state, "utf-8"), std::runtime_error);
}

}  // namespace
}  // namespace dravik
