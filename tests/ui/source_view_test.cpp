// The source view's positions: characters of the Windows-1251 text, found through the editor's
// line index, on every kind of line end, on characters of one, two and three UTF-8 bytes, and
// after edits.
#include "ui_support.h"

namespace dravik::test {
namespace {

TEST(SourceView, EveryPositionAndLengthIsACharacterOfTheText) {
    const std::string texts[] = {
        "",
        "abc",
        W("Ж\r\nё\n“х”\rя\r\n\r\n"),
        std::string("a\0\r\n\0b", 6) + W("№"),
        W("строка один\r\nстрока два\nстрока три\rконец"),
    };
    SourceView view;
    view.resize(200, 100);
    view.show();
    for (const std::string& text : texts) {
        view.SetText(text);
        ASSERT_EQ(view.Text(), text);
        EXPECT_EQ(view.Length(), text.size());
        EXPECT_EQ(view.SelStart(), 0u);
        for (size_t s = 0; s <= text.size(); ++s) {
            for (size_t l = 0; s + l <= text.size(); ++l) {
                view.SetSelStart(s);
                ASSERT_EQ(view.SelStart(), s) << U(text);
                ASSERT_EQ(view.SelLength(), 0u);
                view.SetSelLength(l);
                ASSERT_EQ(view.SelStart(), s) << U(text) << " " << l;
                ASSERT_EQ(view.SelLength(), l) << U(text) << " " << s;
                ASSERT_EQ(view.SelectedText(), text.substr(s, l));
            }
        }
        view.SetSelStart(text.size() + 5);  // past the end: at the end
        EXPECT_EQ(view.SelStart(), text.size());
    }
}

TEST(SourceView, PositionsFollowEditsAndTheWrapStaysOn) {
    SourceView view;
    view.show();
    view.SetText(W("один\r\nдва\r\nтри"));
    EXPECT_EQ(view.wrapMode(), QsciScintilla::WrapWord);
    view.SetSelStart(4);
    view.SetSelLength(2);
    view.ReplaceSelection(W("\r\nи\r\nещё\r\n"));  // two more lines
    EXPECT_EQ(view.Text(), W("один\r\nи\r\nещё\r\nдва\r\nтри"));
    EXPECT_EQ(view.SelStart(), 14u);
    view.SetSelStart(19);
    view.SetSelLength(3);
    EXPECT_EQ(view.SelectedText(), W("три"));
    view.SetSelStart(0);
    view.SetSelLength(9);
    view.ReplaceSelection("");  // lines taken away
    EXPECT_EQ(view.Text(), W("ещё\r\nдва\r\nтри"));
    view.SetSelStart(10);
    view.SetSelLength(3);
    EXPECT_EQ(view.SelectedText(), W("три"));
}

// A text given to the view cannot be undone, neither back to the text before it nor to nothing;
// an edit made after it can, back to that text.
TEST(SourceView, AGivenTextIsNotUndoneAndLaterEditsAre) {
    SourceView view;
    view.show();
    view.SetText("first");
    view.SetText("second");
    EXPECT_FALSE(view.isUndoAvailable());
    view.undo();
    EXPECT_EQ(view.Text(), "second");
    view.SetSelStart(0);
    view.SetSelLength(3);
    view.ReplaceSelection("X");
    EXPECT_EQ(view.Text(), "Xond");
    ASSERT_TRUE(view.isUndoAvailable());
    view.undo();
    EXPECT_EQ(view.Text(), "second");
    EXPECT_FALSE(view.isUndoAvailable());
}

}  // namespace
}  // namespace dravik::test
