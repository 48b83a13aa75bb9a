// The editing keys of the source view.
#include <QCheckBox>

#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

// Each test opens a text through Start, sends real key events to that window and compares the
// whole text of the view. Start replaces f, so selections and boxes have to be addressed after it.
class KeysTest : public WindowTest {
  protected:
    MainWindow* f = nullptr;
    // Returns void because ASSERT_NE can only leave a function that returns nothing.
    void Start(const std::string& text) {
        f = Open(text, "k.txt");
        ASSERT_NE(f, nullptr);
    }
    std::string View() { return Ui(f).sourceView->Text(); }
};

TEST_F(KeysTest, KeyTable) {
    // A selLength of 0 is a bare caret. In the fourth row the selection at 2 runs 11 characters, 3
    // + 4 + 4, so it covers both tags with the word, and Ctrl+B then takes the tags away instead
    // of nesting a second pair.
    struct Case {
        std::string text;
        size_t selStart, selLength;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString typed;
        std::string want;
    } cases[] = {
        {"a word b", 2, 4, Qt::Key_B, Qt::ControlModifier, "", "a <b>word</b> b"},
        {"a word b", 2, 4, Qt::Key_I, Qt::ControlModifier, "", "a <i>word</i> b"},
        {"a word b", 2, 4, Qt::Key_U, Qt::ControlModifier, "", "a <u>word</u> b"},
        {"a <b>word</b> b", 2, 11, Qt::Key_B, Qt::ControlModifier, "", "a word b"},
        {"x text y", 2, 4, Qt::Key_Return, Qt::ControlModifier, "", "x \r\n<p>text</p> y"},
        {"xy", 1, 0, Qt::Key_Return, Qt::ControlModifier, "", "x\r\n<p></p>y"},
        {"x sel y", 2, 3, Qt::Key_Space, Qt::ControlModifier, "", "x &nbsp; y"},
        {"xy", 1, 0, Qt::Key_Return, Qt::ShiftModifier, "", "x<P>\r\ny"},
        {"xy", 1, 0, Qt::Key_Return, Qt::AltModifier, "", "x<br>y"},  // the editor adds nothing
        {"xy", 1, 0, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, "", "xy"},
    };
    // Every case opens its text anew, so no edit or selection leaks into the next one.
    for (const Case& c : cases) {
        Start(c.text);
        Select(f, c.selStart, c.selLength);
        Key(f, c.key, c.mods, c.typed);
        EXPECT_EQ(View(), c.want) << c.text << " key " << c.key;
    }
}

// A typed bracket, quote or tag letter wraps the selection, and the selection grows over what was
// added; the tag keeps the letter's case. Without a selection, or with another letter such as "z",
// the character is typed as usual. The quote literals are split because "\x93abc" would read the
// letters as further hex digits.
TEST_F(KeysTest, TypedCharactersOverASelection) {
    struct Case {
        std::string text;
        size_t selStart, selLength;
        QString typed;
        std::string want;
        std::string selected;
    } cases[] = {
        {"abc", 0, 3, "{", "{abc}", "{abc}"},
        {"abc", 0, 3, "(", "(abc)", "(abc)"},
        {"abc", 0, 3, "\"",
         "\x93"
         "abc\x94",
         "\x93"
         "abc\x94"},
        {"<i></i>", 0, 7, "i", "<i><i></i></i>", "<i><i></i></i>"},
        {"w", 0, 1, "B", "<B>w</B>", "<B>w</B>"},
        {"xy", 1, 0, "i", "xiy", ""},
        {"x", 0, 1, "z", "z", ""},
    };
    for (const Case& c : cases) {
        Start(c.text);
        Select(f, c.selStart, c.selLength);
        Type(f, c.typed);
        EXPECT_EQ(View(), c.want) << c.text << " " << c.typed.toStdString();
        EXPECT_EQ(Ui(f).sourceView->SelectedText(), c.selected) << c.text;
    }
}

TEST_F(KeysTest, TagInputBox) {
    struct Case {
        std::string text;
        size_t selStart, selLength;
        // An answer that ends in ">" gives a single tag with no closing one, and the selected text
        // stays after it.
        QString answer;
        std::string want;
        // An offset in the resulting text: 5 in "a<td></td>b" lies between the two tags.
        size_t caret;
    } cases[] = {
        {W("- слово -"), 2, 5, "font color=red", W("- <font color=red>слово</font> -"), 17},
        {"ab", 1, 0, "td", "a<td></td>b", 5},
        {"a x b", 2, 1, "hr>", "a <hr>x b", 7},
        {"ab", 1, 0, "", "a<b", 2},  // nothing answered: the "<" is typed
    };
    for (const Case& c : cases) {
        Start(c.text);
        // The answer must be queued before "<" is typed, since that key brings up the input box.
        platform.answers = {c.answer};
        Select(f, c.selStart, c.selLength);
        Type(f, "<");
        EXPECT_EQ(View(), c.want) << c.answer.toStdString();
        EXPECT_EQ(Ui(f).sourceView->SelStart(), c.caret) << c.answer.toStdString();
        EXPECT_EQ(platform.titles.back(), "Вставка тэга");
    }
}

TEST_F(KeysTest, FunctionKeysTakeTheMarkersWithAnyModifier) {
    // In Windows-1251 each letter is one byte, so the start marker takes 0 to 5, the name 6 to 9
    // and the end marker begins at 10.
    Start(W("<p><b>Авва</b> отец"));
    Select(f, 0, 6);
    Key(f, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p><b>");
    Select(f, 10, 4);
    Key(f, Qt::Key_F6);
    EXPECT_EQ(Ui(f).endMarkerBox->Text(), "</b>");
    Select(f, 6, 4);
    Key(f, Qt::Key_F7);
    EXPECT_EQ(Ui(f).nameBox->Text(), W("Авва"));
    Key(f, Qt::Key_F1);
    ASSERT_FALSE(platform.opened.empty());
    EXPECT_TRUE(platform.opened.back().endsWith("/nrd.txt"));
    EXPECT_EQ(View(), W("<p><b>Авва</b> отец"));  // none of them changes the text
}

}  // namespace
}  // namespace dravik::test
