// The source view's positions: characters of the Windows-1251 text, found through the editor's
// line index, on every kind of line end, on characters of one, two and three UTF-8 bytes, and
// after edits; its conversion in and out, and its revision.
#include "text/codepage.h"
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

// A text given to a view not yet shown (the load, before the window first shows) is wrapped from
// the view's first paint on, at the size it is shown with; given again while hidden, the wrap
// still comes back.
TEST(SourceView, ATextGivenWhileHiddenIsWrappedOnceShown) {
    SourceView view;
    view.resize(200, 100);
    const std::string line(2000, 'x');
    view.SetText("first");
    view.SetText(line + " " + line + "\r\nend");
    EXPECT_EQ(view.Text(), line + " " + line + "\r\nend");
    view.show();
    for (int i = 0; i < 20 && view.wrapMode() != QsciScintilla::WrapWord; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.wrapMode(), QsciScintilla::WrapWord);
    EXPECT_GT(view.SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0L), 1L);
    view.SetText("shown");  // a view on screen wraps at once, as before
    EXPECT_EQ(view.wrapMode(), QsciScintilla::WrapWord);
}

// A text given to a view on screen has the lines on screen laid out at the next paint; the lines
// below wait until the view has kept the text SourceView::kLayoutWaitMs, so that a walk through
// the pieces lays out none it passes, and are laid out while the window is idle afterwards. Given
// another text meanwhile, the wait starts again.
TEST(SourceView, LinesBelowTheScreenAreLaidOutOnceTheTextIsKept) {
    std::string text;
    for (int line = 0; line < 2000; ++line) {
        for (int word = 0; word < 30; ++word) text += "word ";
        text += "\r\n";
    }
    const long last = 1999;
    SourceView view;
    view.resize(300, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The screen line of the text's last line: each line above it counts one until laid out.
    const auto lastOnScreen = [&] {
        return view.SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, last);
    };
    for (int round = 0; round < 2; ++round) {
        view.SetText(text);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(view.LayoutWaits());
        EXPECT_GT(view.SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, 1L), 2L);
        EXPECT_LT(lastOnScreen(), 2 * last);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastOnScreen() > 4 * last; }, 10000));
    EXPECT_FALSE(view.LayoutWaits());
    EXPECT_EQ(view.Text(), text);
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

// Every byte of the code page, in runs of ASCII long and short around the eight bytes the view
// converts at a time: in, the editor holds the code page's UTF-8; out, the same bytes, whole and
// character by character.
TEST(SourceView, EveryByteGoesInAsItsCharacterAndComesOutAsItWas) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string mixed;
    for (int run = 0; run < 20; ++run) {
        mixed += std::string(static_cast<size_t>(run), 'a');
        mixed += static_cast<char>(0x80 + run * 6);
    }
    const std::string texts[] = {all, std::string(all.rbegin(), all.rend()), mixed,
                                 "1234567" + all.substr(128) + "\r\n12345678"};
    SourceView view;
    view.show();
    for (const std::string& text : texts) {
        view.SetText(text);
        const auto* utf8 = reinterpret_cast<const char*>(
            view.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        ASSERT_EQ(std::string(utf8, static_cast<size_t>(
                                        view.SendScintilla(QsciScintillaBase::SCI_GETLENGTH))),
                  Cp1251ToUtf8(text));
        ASSERT_EQ(view.Text(), text);
        ASSERT_EQ(view.Length(), text.size());
        for (size_t s = 0; s < text.size(); ++s) {
            view.SetSelStart(s);
            view.SetSelLength(1);
            ASSERT_EQ(view.SelectedText(), text.substr(s, 1)) << s;
        }
        view.SetSelStart(0);
        view.SetSelLength(text.size());
        view.ReplaceSelection(text + text);
        ASSERT_EQ(view.Text(), text + text);
    }
}

// The view keeps room for the UTF-8 of a text of a few pieces and converts into it; a longer text
// (a whole file in the merge window's preview) gets a string of its own size. Both ways, a text
// given after a longer one and one after a shorter one, every byte comes back.
TEST(SourceView, TextsShorterAndLongerThanTheKeptRoomComeBackExactly) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    all += "\r\n\n\r";
    const auto repeated = [&](size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += all;
        text.resize(bytes);
        return text;
    };
    SourceView view;
    view.show();
    for (const size_t bytes : {size_t{1000}, size_t{3} << 20, size_t{524288}, size_t{7}}) {
        const std::string text = repeated(bytes);
        view.SetText(text);
        ASSERT_EQ(view.Length(), text.size());
        ASSERT_EQ(view.Text(), text) << bytes;
    }
}

// What the editor may hold beyond the code page (typed, pasted, or bytes that are no UTF-8) is
// refused as the program's strict conversion refuses it, wherever it stands among ASCII.
TEST(SourceView, WhatTheCodePageCannotHoldIsRefusedAsTheConversionRefusesIt) {
    const std::string odd[] = {
        "\xE2\x99\xA5",      // a character of three bytes outside the code page
        "\xF0\x9F\x98\x80",  // four bytes
        "\x80",              // a continuation byte alone
        "\xD0",              // cut short at the end
        "\xC0\x80",          // overlong NUL
        "\xE0\x90\x81",      // an overlong Ё of three bytes
        "\xED\xA0\x80",      // a surrogate
        "\xC3\x80",          // A with grave, which the code page lacks
    };
    SourceView view;
    view.show();
    for (const std::string& bad : odd) {
        for (const std::string& before :
             {std::string(), std::string("abc"), std::string(9, 'x'), std::string("\xD0\x96")}) {
            const std::string raw = before + bad;
            view.SetText("");
            view.SendScintilla(QsciScintillaBase::SCI_ADDTEXT,
                               static_cast<unsigned long>(raw.size()), raw.data());
            char32_t expected = 0;
            try {
                Utf8ToCp1251(raw);
                ADD_FAILURE() << "the conversion takes " << raw;
            } catch (const EncodingError& e) {
                expected = e.CodePoint();
            }
            try {
                (void)view.Text();
                ADD_FAILURE() << "the view gives " << raw << " out";
            } catch (const EncodingError& e) {
                EXPECT_EQ(e.CodePoint(), expected) << raw;
            }
        }
    }
}

// The revision moves with every change of the text, by the program or by the user, undone or
// redone, and stays while the view is only read, selected in or coloured.
TEST(SourceView, TheRevisionMovesWithEveryChangeOfTheTextAndOnlyThen) {
    SourceView view;
    view.show();
    view.SetText("abc");
    uint64_t seen = view.Revision();
    const auto moved = [&] {
        const bool m = view.Revision() != seen;
        seen = view.Revision();
        return m;
    };
    (void)view.Text();
    view.SetSelStart(1);
    view.SetSelLength(1);
    (void)view.SelectedText();
    view.SetBackground(Qt::gray);
    view.setReadOnly(true);
    view.setReadOnly(false);
    EXPECT_FALSE(moved());
    view.SetText("abc");  // the same text again
    EXPECT_TRUE(moved());
    view.SetSelStart(1);
    view.SetSelLength(1);
    view.ReplaceSelection("b");  // the same character
    EXPECT_TRUE(moved());
    view.undo();
    EXPECT_TRUE(moved());
    view.redo();
    EXPECT_TRUE(moved());
    QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, "x", Qt::NoModifier);
    EXPECT_TRUE(moved());
    EXPECT_EQ(view.Text(), "abxc");
    QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_Left, QString(), Qt::NoModifier);
    EXPECT_FALSE(moved());
}

}  // namespace
}  // namespace dravik::test
