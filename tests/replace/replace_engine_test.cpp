/*
 * Checks replacement within one in-memory view, through the expanded find and replace boxes, and
 * across a folder of stored pieces. Cases put a text and selection into a view, run the engine and
 * compare the text, count and caret; a recording sink supplies the clipboard and keeps the
 * reported status and progress. The piece tests use a real store in a temporary folder, so what
 * reached the disk is compared as well as what the view shows. The rest covers the mode names and
 * the history list.
 */
#include "replace/replace_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "test_support.h"
#include "workspace/status_text.h"

namespace dravik {
namespace {
using test::TempDir;
using test::W;

// A test sets the clipboard before the run and reads the other fields after it. The counter tells
// an unread clipboard from an empty one.
class RecordingSink : public ReplaceSink {
  public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowProgress(double f) override { fractions.push_back(f); }
    std::string ClipboardText() override {
        ++clipboardReads;
        return clipboard;
    }
    std::string clipboard;
    int clipboardReads = 0;
    std::vector<std::string> statuses;
    std::vector<double> fractions;
};

MemoryView ViewWith(const std::string& text, size_t start, size_t length) {
    MemoryView view(text);
    view.SetSelStart(start);
    view.SetSelLength(length);
    return view;
}

// A match counts only when it lies wholly inside the span its mode searches. Below runs from the
// selection's start to the end of the text, and Above from the beginning to the selection's end,
// so both take in the selection. With [4, 10), Below replaces the "ab" at 6, 9 and 12, while the
// one at 3 is cut by the edge at 4.
TEST(ReplaceInView, Regions) {
    // "ab" stands at 0, 3, 6, 9 and 12; the selection [4, 10) is "b-ab-a".
    const std::string abs = "ab-ab-ab-ab-ab";
    // "XXXX" at 0, 6 and 13; the selection [10, 15) ends inside the last one.
    const std::string xs = "XXXX..XXXX...XXXX...";
    struct Case {
        std::string text;
        size_t start, length;
        ReplaceMode mode;
        std::string find;
        bool matchCase;
        std::string want;
        int64_t count;
        size_t caret;  // where the view's caret ends (a whole-text set leaves it at 0)
    } cases[] = {
        {abs, 4, 6, ReplaceMode::Everywhere, "ab", false, "X-X-X-X-X", 5, 0},
        {abs, 4, 6, ReplaceMode::AllPieces, "ab", false, "X-X-X-X-X", 5, 0},
        {abs, 4, 6, ReplaceMode::Below, "ab", false, "ab-ab-X-X-X", 3, 11},
        {abs, 4, 6, ReplaceMode::Above, "ab", false, "X-X-X-ab-ab", 3, 7},
        {abs, 4, 6, ReplaceMode::InSelection, "ab", false, "ab-ab-X-ab-ab", 1, 9},
        // After the selection first, then before it; the selection itself stays.
        {abs, 4, 6, ReplaceMode::OutsideSelection, "ab", false, "X-ab-ab-ab-X", 2, 3},
        // The "ab" at 3 crosses the edge at 4 even without a selection.
        {abs, 4, 0, ReplaceMode::OutsideSelection, "ab", false, "X-ab-X-X-X", 4, 3},
        {abs, 14, 0, ReplaceMode::Below, "ab", false, abs, 0, 14},
        {abs, 0, 0, ReplaceMode::Above, "ab", false, abs, 0, 0},
        {abs, 4, 6, ReplaceMode::Everywhere, "AB", false, "X-X-X-X-X", 5, 0},
        {abs, 4, 6, ReplaceMode::Everywhere, "AB", true, abs, 0, 0},
        {xs, 10, 5, ReplaceMode::Above, "XXXX", false, "X..X...XXXX...", 2, 9},
        {xs, 10, 5, ReplaceMode::Below, "XXXX", false, "XXXX..XXXX...X...", 1, 17},
        {xs, 10, 5, ReplaceMode::InSelection, "XXXX", false, xs, 0, 15},
        {W("Дом дом ДОМ дОм Ёж ёж"), 0, 0, ReplaceMode::Everywhere, W("дом"), false,
         W("X X X X Ёж ёж"), 4, 0},
        {W("Дом дом ДОМ дОм Ёж ёж"), 0, 0, ReplaceMode::Everywhere, W("ёж"), false,
         W("Дом дом ДОМ дОм X X"), 2, 0},
        {W("Дом дом ДОМ дОм"), 0, 0, ReplaceMode::Everywhere, W("дом"), true, W("Дом X ДОМ дОм"), 1,
         0},
    };
    for (const Case& c : cases) {
        MemoryView view = ViewWith(c.text, c.start, c.length);
        Replacement r{c.find, "X", c.matchCase ? Compare::Exact : Compare::Text};
        const std::string what = ::testing::PrintToString(c.text) + " " + ModeText(c.mode) + " " +
                                 std::to_string(c.start) + ":" + std::to_string(c.length) + " " +
                                 c.find;
        EXPECT_EQ(ReplaceInView(view, c.mode, r), c.count) << what;
        EXPECT_EQ(view.Str(), c.want) << what;
        // Except after a whole-text set, the caret ends behind the last span handled, even when
        // nothing matched. For Above with [4, 10), the first ten characters become "X-X-X-a",
        // seven long, hence 7.
        EXPECT_EQ(view.SelStart(), c.caret) << what;
        EXPECT_EQ(view.SelLength(), 0u) << what;
    }
}

// Replaced text is not scanned again. In the run of three line ends the first two become one and
// the third stays, which leaves two; a second scan would merge those too.
TEST(ReplaceAll, ResultsAndCounts) {
    struct Case {
        std::string text, findBox, replaceBox;
        bool matchCase;
        std::string want, result;
        int64_t count;
    } cases[] = {
        // Every blank line becomes one line end; a run of three keeps one pair.
        {"a\r\n\r\nb\r\n\r\n\r\nc", "^p^p", "^p", false, "a\r\nb\r\n\r\nc", "Всего замен:2", 2},
        // The found text in the replacement is the find text, not the text found.
        {"ab AB aB", "ab", "[^&]", false, "[ab] [ab] [ab]", "Всего замен:3", 3},
        {"ab AB aB", "ab", "[^&]", true, "[ab] AB aB", "Всего замен:1", 1},
        {"axyb", "x^&y", "-", false, "a-b", "Всего замен:1", 1},
        {"abc", "zz", "y", false, "abc", "Текст не найден", 0},
        // Empty after expansion: nothing to look for.
        {"abc", "^&", "y", false, "abc", "Текст не найден", 0},
        {W("Дом ДОМ"), W("дом"), W("кот"), false, W("кот кот"), "Всего замен:2", 2},
    };
    for (const Case& c : cases) {
        MemoryView view(c.text);
        RecordingSink sink;
        ReplaceResult res =
            ReplaceAll({c.findBox, c.replaceBox, ReplaceMode::Everywhere, c.matchCase}, view, sink);
        // A find box that is filled but expands to nothing, such as "^&", still counts as a run
        // and reports that nothing was found. Only the empty box in the next test gives false.
        EXPECT_TRUE(res.ran);
        EXPECT_EQ(view.Str(), c.want) << c.findBox;
        EXPECT_EQ(res.count, c.count) << c.findBox;
        EXPECT_EQ(res.resultText, c.result) << c.findBox;
        EXPECT_EQ(res.extendHistories, c.count > 0) << c.findBox;
        EXPECT_EQ(sink.clipboardReads, 2) << c.findBox;  // once for each box
        EXPECT_TRUE(sink.statuses.empty());
    }
}

// The empty box is turned down before the clipboard is read, and the selection survives, whereas a
// replacement in the selection collapses it even with no match.
TEST(ReplaceAll, EmptyFindBoxChangesNothing) {
    MemoryView view = ViewWith("abc", 1, 1);
    RecordingSink sink;
    ReplaceResult res = ReplaceAll({"", "x", ReplaceMode::InSelection, false}, view, sink);
    EXPECT_FALSE(res.ran);
    EXPECT_EQ(res.resultText, "");
    EXPECT_EQ(view.Str(), "abc");
    EXPECT_EQ(view.SelStart(), 1u);
    EXPECT_EQ(view.SelLength(), 1u);
    EXPECT_EQ(sink.clipboardReads, 0);
}

// The find box has to be expanded first, because "^&" in the replace box stands for its result:
// "^c" gives "a", then "<^c^&>" gives "<aa>".
TEST(ReplaceAll, ClipboardInBothBoxes) {
    MemoryView view("a-b-a");
    RecordingSink sink;
    sink.clipboard = "a";
    ReplaceResult res = ReplaceAll({"^c", "<^c^&>", ReplaceMode::Everywhere, false}, view, sink);
    EXPECT_EQ(res.replacement.findText, "a");
    EXPECT_EQ(res.replacement.replaceWith, "<aa>");
    EXPECT_EQ(view.Str(), "<aa>-b-<aa>");
}

// Pieces of 7 characters: "ab-ab-a" "b-ab-ab" "-ab-ab". The view shows piece 2, edited and not
// saved yet.
TEST(ReplaceInPieces, WalksEveryPieceAfterSavingTheView) {
    // Each piece is searched alone, so the "ab" cut between pieces 1 and 2 stays. The view's
    // unsaved "+ab" counts: 2 matches in piece 1, 3 in the edited piece 2 and 2 in piece 3 make 7.
    struct Case {
        std::string findBox;
        std::vector<std::string> pieces;
        int64_t count;
        std::string result;
    } cases[] = {
        {"ab", {"X-X-a", "b-X-X+X", "-X-X"}, 7, "Всего замен:7"},
        {"zz", {"ab-ab-a", "b-ab-ab+ab", "-ab-ab"}, 0, "Текст не найден"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        PieceStore store(dir.Path(), 7);
        ASSERT_EQ(store.Split("ab-ab-ab-ab-ab-ab-ab"), 3);
        AppState state;
        state.WinDir = dir.Path();
        state.CurPiece = 2;
        MemoryView view("b-ab-ab+ab");
        RecordingSink sink;
        PieceWalk walk{store, state, 3, 2};
        ReplaceResult res =
            ReplaceAll({c.findBox, "X", ReplaceMode::AllPieces, false}, view, sink, &walk);
        EXPECT_EQ(res.count, c.count);
        EXPECT_EQ(res.resultText, c.result);
        // The "zz" case shows that the view's edit is saved even when nothing is found: piece 2 on
        // disk gains its "+ab".
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(store.LoadPiece(k), c.pieces[k - 1]) << k;
        EXPECT_EQ(view.Str(), c.pieces[2]);
        EXPECT_EQ(state.CurPiece, 3);
        EXPECT_EQ(sink.statuses, (std::vector<std::string>{"Замена в файлах...", StatusText(2)}));
        EXPECT_EQ(sink.fractions, (std::vector<double>{0, 0.5, 1, 1}));
    }
}

// A piece that cannot be read or saved stops the walk: the pieces before it stay replaced, the
// view shows the piece the walk stopped in, with what was done to it, and that piece is current.
TEST(ReplaceInPieces, AFailingPieceStopsTheWalkInIt) {
    // The current piece moves on once the next one has been read, before that one is saved. If
    // reading piece 3 fails, the view still holds the finished piece 2. If creating its file
    // fails, the view already holds "-X-X" while the disk keeps "-ab-ab".
    struct Case {
        FileStep step;
        std::vector<std::string> pieces;
        std::string view;
        int16_t curPiece;
    } cases[] = {
        {FileStep::Read, {"X-X-a", "b-X-X", "-ab-ab"}, "b-X-X", 2},
        {FileStep::Create, {"X-X-a", "b-X-X", "-ab-ab"}, "-X-X", 3},
    };
    for (const Case& c : cases) {
        TempDir dir;
        PieceStore store(dir.Path(), 7);
        ASSERT_EQ(store.Split("ab-ab-ab-ab-ab-ab-ab"), 3);
        AppState state;
        state.WinDir = dir.Path();
        state.CurPiece = 1;
        MemoryView view(store.LoadPiece(1));
        RecordingSink sink;
        PieceWalk walk{store, state, 3, 1};
        {
            // The fault lasts only for this block. It must be gone before the pieces are loaded
            // below, or reading piece 3 would fail there too.
            const test::FailIn fail = test::FailIn::File(store.PiecePath(3), c.step, EIO);
            EXPECT_ANY_THROW(
                ReplaceAll({"ab", "X", ReplaceMode::AllPieces, false}, view, sink, &walk));
        }
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(store.LoadPiece(k), c.pieces[k - 1]) << k;
        EXPECT_EQ(view.Str(), c.view);
        EXPECT_EQ(state.CurPiece, c.curPiece);
    }
}

TEST(ReplaceInPieces, RefusedWithoutPieces) {
    TempDir dir;
    PieceStore store(dir.Path(), 7);
    store.SavePiece(1, "ab stale");  // left by an earlier source; must not come back
    AppState state;
    MemoryView view("ab");
    RecordingSink sink;
    PieceWalk walk{store, state, 1, 1};
    const ReplaceOptions options{"ab", "X", ReplaceMode::AllPieces, false};
    // A walk over a single piece is refused just like a missing walk, before the view, the stored
    // piece or the status is touched.
    EXPECT_THROW(ReplaceAll(options, view, sink, &walk), std::invalid_argument);
    EXPECT_THROW(ReplaceAll(options, view, sink), std::invalid_argument);
    EXPECT_EQ(view.Str(), "ab");
    EXPECT_EQ(store.LoadPiece(1), "ab stale");
    EXPECT_TRUE(sink.statuses.empty());
}

TEST(ReplaceModes, ListTexts) {
    struct Case {
        const char* text;
        ReplaceMode mode;
    } cases[] = {
        {"Везде", ReplaceMode::Everywhere},
        {"Ниже", ReplaceMode::Below},
        {"Выше", ReplaceMode::Above},
        {"В выделенном", ReplaceMode::InSelection},
        {"Вне выделенного", ReplaceMode::OutsideSelection},
        {"Во всех файлах", ReplaceMode::AllPieces},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModeOfText(c.text), c.mode) << c.text;
        EXPECT_STREQ(ModeText(c.mode), c.text);
    }
    // Any unlisted text falls back to Everywhere. The trailing blank shows that names must match
    // exactly, since a trimmed match would give AllPieces.
    for (const char* other : {"", "везде", "Во всех файлах ", "Everywhere"})
        EXPECT_EQ(ModeOfText(other), ReplaceMode::Everywhere) << other;
}

// Entries are compared exactly, so "AB" and "ab " join a list that holds "ab". ExtendHistory
// applies the same rule itself and appends at the back.
TEST(ReplaceHistory, JoinsUnlessEmptyOrListed) {
    struct Case {
        std::string typed;
        bool joins;
    } cases[] = {{"", false}, {"ab", false}, {"AB", true}, {"ab ", true}, {"^p", true}};
    const std::vector<std::string> list{"ab", "cd"};
    for (const Case& c : cases) {
        EXPECT_EQ(JoinsHistory(list, c.typed), c.joins) << c.typed;
        std::vector<std::string> grown = list;
        ExtendHistory(grown, c.typed);
        EXPECT_EQ(grown.size(), list.size() + (c.joins ? 1 : 0)) << c.typed;
        if (c.joins) {
            EXPECT_EQ(grown.back(), c.typed);
        }
    }
}

}  // namespace
}  // namespace dravik
