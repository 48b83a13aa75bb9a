// The finish of the windows: pictures, Qt's own texts in Russian, the piece list that shows the
// piece in the view, captions that are never cut, the review's look and the help file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "ui/elided_label.h"
#include "ui/replace_dialog.h"
#include "ui/text_window.h"
#include "ui/window_chrome.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

class FinishTest : public WindowTest {
  protected:
    void Mark(MainWindow* f, int type) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        ASSERT_TRUE(Ui(f).buildButton->isEnabled());
    }
    static int Selected(MainWindow* f) {
        const QList<QListWidgetItem*> items = Ui(f).pieceList->selectedItems();
        return items.size() == 1 ? Ui(f).pieceList->row(items[0]) : -items.size() - 1;
    }
    static QColor Pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
};

TEST_F(FinishTest, PicturesOfTheWindowAndTheButtons) {
    MainWindow* f = Open("<p><b>A</b> x", "lexicon.txt");
    EXPECT_FALSE(f->windowIcon().pixmap(32).isNull());
    EXPECT_FALSE(Ui(f).buildButton->icon().pixmap(24).isNull());
    const QImage before = Ui(f).buildButton->icon().pixmap(24).toImage();
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_FALSE(Ui(f).buildButton->icon().pixmap(24).isNull());
    EXPECT_NE(Ui(f).buildButton->icon().pixmap(24).toImage(), before);  // the save picture
}

// Qt's own dialogs and menus speak Russian.
TEST_F(FinishTest, QtTextsAreRussian) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    MainWindow* f = Open("x");
    std::unique_ptr<QMenu> menu(Ui(f).startMarkerBox->createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_FALSE(texts.filter("Paste").size()) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.filter("Undo").size()) << texts.join('|').toStdString();
}

// Whatever moves the view to another piece, the list selects that piece's entry.
TEST_F(FinishTest, PieceEntryFollowsTheView) {
    MainWindow* f = Open("ab|ab|ab|ab|ab|ab|ab|", "s.txt", 7);
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    EXPECT_EQ(Selected(f), 0);  // after the load
    f->SwitchToPiece(2);
    EXPECT_EQ(Selected(f), 2);
    QListWidget* list = Ui(f).pieceList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(app->State().CurPiece, 2);
    EXPECT_EQ(Selected(f), 1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);  // the keyboard switches as a click does
    EXPECT_EQ(app->State().CurPiece, 3);
    EXPECT_EQ(Selected(f), 2);
    Written();
    EXPECT_EQ(Ui(f).sourceView->Text(), Slurp(win / "Temp" / "tz3"));

    // Replace in all pieces ends in the last one.
    f->SwitchToPiece(0);
    Select(f, 0, 0);
    QTest::sendKeyEvent(QTest::Click, Ui(f).sourceView, Qt::Key_F3, QString(), Qt::NoModifier);
    ReplaceDialog* d = f->CurrentReplaceDialog();
    ASSERT_NE(d, nullptr);
    Ui(d).modeList->setCurrentText("Во всех файлах");
    Ui(d).findBox->setEditText("ab");
    Ui(d).replaceBox->setEditText("cd");
    QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);
    EXPECT_EQ(app->State().CurPiece, 3);
    EXPECT_EQ(Selected(f), 2);
}

TEST_F(FinishTest, PieceEntryFollowsTheViewThroughBuildAndTagRemoval) {
    const std::string source = "<p><b>A</b> <i>1</i>;<p><b>B</b> 2&amp;<p><b>C</b> <u>3</u>";
    MainWindow* f = Open(source, "t.htm", 16);
    ASSERT_EQ(Ui(f).pieceList->count(), 4);
    f->SwitchToPiece(2);
    Mark(f, 1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_FALSE(Ui(f).pieceList->isHidden());
    EXPECT_EQ(Selected(f), app->State().CurPiece - 1);
    QTest::mouseClick(Ui(f).removeTagsButton, Qt::LeftButton);
    EXPECT_EQ(app->State().CurPiece, 4);
    EXPECT_EQ(Selected(f), 3);
}

TEST_F(FinishTest, ContentsCheckStandsOnTheDarkStrip) {
    std::filesystem::create_directories(dir / "m");
    Spit(dir / "m" / "a.htm", "<body>a</body>");
    platform.folders = {QString::fromStdString((dir / "m").string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    MergeWindow* m = app->CurrentMergeWindow();
    ASSERT_NE(m, nullptr);
    QCheckBox* check = Ui(m).contentsCheck;
    EXPECT_EQ(Pixel(check, check->width() - 2, 1), kTealColor);
    EXPECT_EQ(check->palette().color(check->foregroundRole()), QColor(Qt::white));
}

// A caption too long for its room ends in "…" and keeps its whole text for the tooltip; the
// replace dialog's mode list fits its longest mode.
TEST_F(FinishTest, CaptionsAreElidedNotCut) {
    const std::string deep = "a-folder-with-a-name-long-enough-to-pass-the-width-of-the-window/";
    std::filesystem::create_directories(dir / deep);
    MainWindow* f = Open("<p><b>A</b> x", deep + "lexicon.htm");
    Settle();
    auto* caption = static_cast<ElidedLabel*>(Ui(f).titleCaption);
    ASSERT_TRUE(caption->text().contains("a-folder-with"));
    EXPECT_TRUE(caption->IsElided());
    EXPECT_TRUE(caption->ShownText().endsWith(QChar(0x2026)));
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->ShownText()), caption->width());

    Select(f, 0, 0);
    QTest::sendKeyEvent(QTest::Click, Ui(f).sourceView, Qt::Key_F3, QString(), Qt::NoModifier);
    ReplaceDialog* d = f->CurrentReplaceDialog();
    ASSERT_NE(d, nullptr);
    QComboBox probe;
    probe.setFont(Ui(d).modeList->font());
    probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* mode : {"Вне выделенного", "Во всех файлах", "В выделенном"}) {
        probe.clear();
        probe.addItem(mode);
        EXPECT_GE(Ui(d).modeList->width(), probe.sizeHint().width()) << mode;
    }
}

// After a build for the Bible program the view takes the whole row, in review the name box and
// its caption are greyed.
TEST_F(FinishTest, BibleReviewLooksAsIntended) {
    MainWindow* f =
        Open("<p><b>A</b> one two three<p><b>B</b> six<p><b>C</b> x", "lexicon.txt", 20);
    Settle();
    ASSERT_FALSE(Ui(f).pieceList->isHidden());
    const int narrow = Ui(f).sourceView->width();
    const QColor white = Pixel(Ui(f).nameBox, Ui(f).nameBox->width() / 2, 3);
    const QColor caption = Ui(f).nameCaption->palette().color(Ui(f).nameCaption->foregroundRole());
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    Settle();
    EXPECT_GT(Ui(f).sourceView->width(), narrow);
    EXPECT_GE(Ui(f).sourceView->width(), Twips(f, 7095) - Twips(f, 225));
    EXPECT_NE(Pixel(Ui(f).nameBox, Ui(f).nameBox->width() / 2, 3), white);
    EXPECT_EQ(Pixel(Ui(f).nameBox, Ui(f).nameBox->width() / 2, 3), kWindowColor);
    EXPECT_NE(Ui(f).nameCaption->palette().color(QPalette::Disabled, QPalette::WindowText),
              caption);
}

// Where no program of the desktop opens text files, the help file opens in a window of the
// program's own, read-only.
TEST_F(FinishTest, HelpInAWindowOfItsOwn) {
    const std::filesystem::path help = dir / "nrd.txt";
    Spit(help, W("Справка\r\nвторая строка\r\n"));
    platform.helpFile = QString::fromStdString(help.string());
    platform.canOpen = false;
    MainWindow* f = Open("x");
    for (bool byKey : {false, true}) {
        if (byKey)
            Key(f, Qt::Key_F1);
        else
            QTest::mouseClick(Ui(f).helpLabel, Qt::LeftButton);
        EXPECT_TRUE(platform.messages.empty());
        QPointer<TextWindow> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TextWindow*>(w); t && t->isVisible()) shown = t;
        ASSERT_NE(shown, nullptr) << byKey;
        EXPECT_EQ(shown->Text()->toPlainText(), "Справка\nвторая строка\n");
        EXPECT_TRUE(shown->Text()->isReadOnly());
        QTest::keyClick(shown->Text(), Qt::Key_Escape);
        Settle();
        EXPECT_TRUE(shown.isNull()) << byKey;  // closed and gone
    }
}

// The desktop's own opener says "no program for this type" only by its exit status, after the
// call has returned: the program asks the desktop first, and takes no program for an answer.
TEST_F(FinishTest, DesktopWithoutAProgramForTextIsAskedFirst) {
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    Spit(bin / "xdg-mime", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/asked\"\n");
    std::filesystem::permissions(bin / "xdg-mime", std::filesystem::perms::owner_all);
    Spit(dir / "nrd.txt", "help");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);  // ours comes first
    Platform real;
    const bool opened = real.OpenDocument(QString::fromStdString((dir / "nrd.txt").string()));
    qputenv("PATH", path);
    EXPECT_FALSE(opened);
    EXPECT_EQ(Slurp(bin / "asked"), "query default text/plain\n");
    EXPECT_FALSE(real.OpenDocument(QString::fromStdString((dir / "none.txt").string())));
}

}  // namespace
}  // namespace dravik::test
