// Leaving the program with changes of the view or of a piece that no save has written: "X" and
// closing the window ask first, "Нет" being the default; without such changes they end it at
// once. "Назад" gives the view back with its undo history from before the build.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>

#include "ui/box_edit.h"
#include "ui/replace_dialog.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

const QString kQuestion = "Изменения не сохранены. Выйти без сохранения?";
const std::string kSource = "<p><b>A</b> one two three<p><b>B</b> six<p><b>C</b> x";

class UnsavedChangesTest : public WindowTest {
  protected:
    static void Mark(MainWindow* f, int type) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        ASSERT_TRUE(Ui(f).buildButton->isEnabled());
    }
    static QPushButton* BackButton(MainWindow* f) {
        for (auto* b : f->findChildren<QPushButton*>())
            if (b->text() == kBackCaption) return b;
        return nullptr;
    }
    // The questions asked since the last look.
    int Questions() {
        int n = 0;
        for (const auto& m : platform.messages)
            if (m.icon == QMessageBox::Question) {
                EXPECT_EQ(m.text, kQuestion);
                ++n;
            }
        platform.messages.clear();
        return n;
    }
    // Replaces every `find` of every piece, as the replace dialog does it.
    static void ReplaceEverywhere(MainWindow* f, const QString& find, const QString& with,
                                  bool allPieces) {
        Select(f, 0, 0);
        Key(f, Qt::Key_F3);
        ReplaceDialog* d = f->CurrentReplaceDialog();
        ASSERT_NE(d, nullptr);
        if (allPieces) Ui(d).modeList->setCurrentText("Во всех файлах");
        Ui(d).findBox->setEditText(find);
        Ui(d).replaceBox->setEditText(with);
        QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);
        d->hide();
    }
};

// What the user did before "X" or the close of the window, and whether that is a change no save
// has written.
TEST_F(UnsavedChangesTest, LeavingAsksOnlyWhenAChangeWouldBeLost) {
    struct Case {
        const char* what;
        size_t pieceSize;
        std::function<void(MainWindow*)> act;
        bool asks;
    };
    auto build = [](MainWindow* f, int type) {
        Mark(f, type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_TRUE(BackButton(f) && !BackButton(f)->isHidden());
    };
    const Case cases[] = {
        {"nothing", kPieceSize, [](MainWindow*) {}, false},
        {"a typed edit", kPieceSize, [](MainWindow* f) { Type(f, QString::fromUtf8("Ж")); }, true},
        {"a typed edit taken back", kPieceSize,
         [](MainWindow* f) {
             Type(f, "x");
             Key(f, Qt::Key_Z, Qt::ControlModifier);
         },
         false},
        {"a replace in the view", kPieceSize,
         [](MainWindow* f) { ReplaceEverywhere(f, "one", "1", false); }, true},
        {"a replace that finds nothing after a typed edit", kPieceSize,
         [](MainWindow* f) {
             Type(f, "x");
             ReplaceEverywhere(f, "nowhere", "1", false);
         },
         true},
        {"a replace that finds nothing", kPieceSize,
         [](MainWindow* f) { ReplaceEverywhere(f, "nowhere", "1", false); }, false},
        {"a replace over every piece", 20,
         [](MainWindow* f) { ReplaceEverywhere(f, "<b>", "<B>", true); }, true},
        {"an edit carried into its piece by a switch", 20,
         [](MainWindow* f) {
             Type(f, "x");
             f->SwitchToPiece(1);
         },
         true},
        {"switches between pieces only", 20,
         [](MainWindow* f) {
             f->SwitchToPiece(1);
             f->SwitchToPiece(0);
         },
         false},
        {"a build, its files as written", kPieceSize, [&](MainWindow* f) { build(f, Table); },
         false},
        {"a build after an edit, its files as written", 20,
         [&](MainWindow* f) {
             Type(f, "x");
             build(f, Csv);
         },
         false},
        {"an edit of the review", kPieceSize,
         [&](MainWindow* f) {
             build(f, BibleDictionary);
             Type(f, "x");
         },
         true},
        {"an edit, a build and \"Назад\"", kPieceSize,
         [&](MainWindow* f) {
             Type(f, "x");
             build(f, Dsl);
             QTest::mouseClick(BackButton(f), Qt::LeftButton);
         },
         true},
        {"a build, an edit of the review and \"Назад\"", 20,
         [&](MainWindow* f) {
             build(f, Table);
             Type(f, "x");
             QTest::mouseClick(BackButton(f), Qt::LeftButton);
         },
         false},
        {"an edit and a build that found nothing", kPieceSize,
         [](MainWindow* f) {
             Type(f, "x");
             Mark(f, Table);
             Ui(f).startMarkerBox->SetText("<h1>");
             QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
             ASSERT_TRUE(Ui(f).buildButton->isHidden());
         },
         true},
    };
    for (const Case& c : cases) {
        // By "X", then by the window's close; each asked is answered "Нет" (the default), then
        // "Да".
        for (bool byExit : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byExit ? ", X" : ", closed"));
            MainWindow* f = Open(kSource, "lexicon.htm", c.pieceSize);
            c.act(f);
            Settle();
            Written();
            platform.messages.clear();
            auto leave = [&] {
                if (byExit)
                    QTest::mouseClick(Ui(f).exitLabel, Qt::LeftButton);
                else
                    f->close();
                Settle();
            };
            if (c.asks) {
                leave();
                EXPECT_EQ(Questions(), 1);
                ASSERT_EQ(app->CurrentMainWindow(), f);  // stays, as it was
                EXPECT_TRUE(f->isVisible());
                platform.yesNo.push_back(true);
            }
            leave();
            EXPECT_EQ(Questions(), c.asks ? 1 : 0);
            EXPECT_EQ(app->CurrentMainWindow(), nullptr);  // the program has ended
            app.reset();
            Settle();
        }
    }
}

// An edit made before the build is undone by Ctrl+Z after "Назад", on every road, of one piece
// and of several, and after a build that found nothing.
TEST_F(UnsavedChangesTest, BackGivesTheViewItsUndoHistory) {
    const int types = static_cast<int>(Outputs().size() + UnicodeOutputs().size());
    for (int type = 0; type < types; ++type) {
        for (size_t pieceSize : {kPieceSize, size_t{20}}) {
            for (bool found : {true, false}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", pieces of " +
                             std::to_string(pieceSize) + (found ? "" : ", nothing found"));
                MainWindow* f = Open(kSource, "lexicon.htm", pieceSize);
                if (pieceSize == 20) f->SwitchToPiece(1);
                const std::string before = Ui(f).sourceView->Text();
                Select(f, 3, 0);
                Type(f, QString::fromUtf8("Ж"));
                Type(f, "y");
                const std::string edited = Ui(f).sourceView->Text();
                ASSERT_NE(edited, before);
                Mark(f, type);
                if (!found) Ui(f).startMarkerBox->SetText("<h1>");
                QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
                ASSERT_TRUE(BackButton(f) && !BackButton(f)->isHidden());
                QTest::mouseClick(BackButton(f), Qt::LeftButton);
                Settle();
                EXPECT_EQ(Ui(f).sourceView->Text(), edited);
                EXPECT_EQ(app->State().CurPiece, pieceSize == 20 ? 2 : 1);
                Key(f, Qt::Key_Z, Qt::ControlModifier);
                Key(f, Qt::Key_Z, Qt::ControlModifier);
                EXPECT_EQ(Ui(f).sourceView->Text(), before);
                // The view is the same editor as before: Cyrillic in, positions as before.
                Select(f, 3, 0);
                Type(f, QString::fromUtf8("Ё"));
                EXPECT_EQ(Ui(f).sourceView->Text(),
                          before.substr(0, 3) + W("Ё") + before.substr(3));
                EXPECT_EQ(Ui(f).sourceView->SelStart(), 4u);
                app.reset();
                Settle();
            }
        }
    }
}

}  // namespace
}  // namespace dravik::test
