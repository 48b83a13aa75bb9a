// Opening another source in the window (Ctrl+O, a dropped file, the recent files) and the
// marking of a source's last build, which comes back when the source is opened again.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "platform/source_records.h"
#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

const std::string kFirst = W("<p><b>Авва</b> отец<p><b>Ад</b> место<p><b>Аз</b> я");
const std::string kSecond = W("<p><i>Буки</i> буквы<p><i>Веди</i> знать");

class OpenSourceTest : public WindowTest {
  protected:
    QString PathOf(const std::string& name) const {
        return QString::fromStdString((dir / name).string());
    }
    MainWindow* Current() const { return app->CurrentMainWindow(); }
    static QAction* ActionOf(QMenu* menu, const QString& startsWith) {
        for (QAction* a : menu->actions())
            if (a->text().startsWith(startsWith)) return a;
        return nullptr;
    }
    // The recent files' menu as it opens.
    static QStringList RecentEntries(MainWindow* f) {
        emit f->RecentMenu()->aboutToShow();
        QStringList texts;
        for (QAction* a : f->RecentMenu()->actions()) texts << a->text();
        return texts;
    }
    static void Drop(QWidget* on, const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(path);  // as a file manager gives it too
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &drop);
        Settle();
    }
    static void Mark(MainWindow* f, bool newLine, int type) {
        Ui(f).nameBox->SetText(W("Словарь | с чертой"));
        Ui(f).startMarkerBox->SetText("<p>\t<b>");
        Ui(f).newLineCheck->setChecked(newLine);
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
    }
};

// A new run of the program on the same file: the name, markers, "new line" box and output type
// of its last build come back, each exactly; another file opens unmarked.
TEST_F(OpenSourceTest, TheLastBuildsMarkingComesBackWithTheFile) {
    struct Case {
        bool newLine;
        int type;
    };
    for (const Case c : {Case{false, Table}, Case{true, Csv}}) {
        MainWindow* f = Open(kFirst, "first.htm");
        Mark(f, c.newLine, c.type);
        const std::string start = Ui(f).startMarkerBox->Text();
        Ui(f).buildButton->click();
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        f->BackToMarking();  // the outputs go; the marking stays remembered

        f = Open(kFirst, "first.htm");
        EXPECT_EQ(Ui(f).nameBox->Text(), W("Словарь | с чертой"));
        EXPECT_EQ(Ui(f).startMarkerBox->Text(), start);
        EXPECT_EQ(start.starts_with("\r\n"), c.newLine);
        EXPECT_EQ(Ui(f).newLineCheck->isChecked(), c.newLine);
        EXPECT_EQ(Ui(f).endMarkerBox->Text(), "</b>");
        EXPECT_EQ(Ui(f).outputTypeList->currentIndex(), c.type);
        EXPECT_TRUE(Ui(f).buildButton->isEnabled());

        f = Open(kSecond, "second.htm");
        EXPECT_EQ(Ui(f).startMarkerBox->Text(), "");
        EXPECT_EQ(Ui(f).endMarkerBox->Text(), "");
        EXPECT_FALSE(Ui(f).newLineCheck->isChecked());
        EXPECT_EQ(Ui(f).outputTypeList->currentIndex(), 0);
    }
}

// Ctrl+O (in the view, in a box, or from the popup menu) opens the chosen file in the place of
// the first, through the same load: its own pieces, none of the old source's state.
TEST_F(OpenSourceTest, CtrlOOpensAnotherSourceInThePlaceOfTheFirst) {
    Spit(dir / "second.htm", kSecond);
    struct Way {
        const char* what;
        std::function<void(MainWindow*)> open;
    };
    const Way ways[] = {
        {"view", [](MainWindow* f) { Key(f, Qt::Key_O, Qt::ControlModifier); }},
        {"box",
         [](MainWindow* f) {
             QTest::keyClick(Ui(f).endMarkerBox, Qt::Key_O, Qt::ControlModifier);
         }},
        {"menu", [](MainWindow* f) { ActionOf(Ui(f).popupMenu, "&Открыть")->trigger(); }},
    };
    for (const Way& way : ways) {
        MainWindow* f = Open(kFirst, "first.htm", 16);
        ASSERT_GT(Ui(f).pieceList->count(), 1) << way.what;
        f->SwitchToPiece(1);
        f->move(40, 30);
        platform.files = {PathOf("second.htm")};
        way.open(f);
        Settle();
        MainWindow* g = Current();
        ASSERT_NE(g, f) << way.what;
        EXPECT_EQ(Ui(g).sourceView->Text(), kSecond.substr(0, 16)) << way.what;
        EXPECT_EQ(app->State().SrcName, "second.htm") << way.what;
        EXPECT_EQ(app->State().CurPiece, 1) << way.what;
        EXPECT_EQ(Ui(g).pieceList->currentRow(), 0) << way.what;
        EXPECT_EQ(g->pos(), QPoint(40, 30)) << way.what;
        Written();
        EXPECT_EQ(app->Store().Join(Ui(g).pieceList->count()), kSecond) << way.what;
    }
}

// A file dropped on the view or on a box opens as by Ctrl+O.
TEST_F(OpenSourceTest, ADroppedFileOpens) {
    Spit(dir / "second.htm", kSecond);
    for (const char* where : {"view", "box", "window"}) {
        MainWindow* f = Open(kFirst, "first.htm");
        QWidget* on = std::string(where) == "view"  ? Ui(f).sourceView->viewport()
                      : std::string(where) == "box" ? Ui(f).startMarkerBox->viewport()
                                                    : static_cast<QWidget*>(f);
        Drop(on, PathOf("second.htm"));
        ASSERT_NE(Current(), f) << where;
        EXPECT_EQ(Ui(Current()).sourceView->Text(), kSecond) << where;
        EXPECT_EQ(Ui(Current()).startMarkerBox->Text(), "") << where;  // the path is no marker
    }
    // A text dragged, not a file, is the control's own: nothing opens.
    MainWindow* f = Current();
    QMimeData text;
    text.setText(PathOf("first.htm"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Ui(f).startMarkerBox->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Ui(f).startMarkerBox->viewport(), &drop);
    Settle();
    EXPECT_EQ(Current(), f);
    EXPECT_EQ(app->State().SrcName, "second.htm");
    EXPECT_TRUE(platform.messages.empty());
}

// Changes in the view that no file has are asked about first; No keeps them.
TEST_F(OpenSourceTest, UnsavedChangesAreAskedAboutFirst) {
    Spit(dir / "second.htm", kSecond);
    MainWindow* f = Open(kFirst, "first.htm");
    f->OpenFile(PathOf("second.htm"));  // nothing changed: nothing asked
    Settle();
    EXPECT_TRUE(platform.messages.empty());
    f = Current();
    EXPECT_EQ(Ui(f).sourceView->Text(), kSecond);

    Select(f, 0, 0);
    Type(f, "x");
    platform.yesNo = {false};
    f->OpenFile(PathOf("first.htm"));
    Settle();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(Current(), f);
    EXPECT_EQ(Ui(f).sourceView->Text(), "x" + kSecond);

    // A change carried away into another piece is still a change.
    platform.messages.clear();
    f = Open(kFirst, "first.htm", 16);
    Select(f, 0, 0);
    Type(f, "x");
    f->SwitchToPiece(1);
    platform.yesNo = {true};
    f->OpenFile(PathOf("second.htm"));
    Settle();
    EXPECT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(Ui(Current()).sourceView->Text(), kSecond.substr(0, 16));
}

// A file that cannot be read is said so and leaves the window and its source as they were.
TEST_F(OpenSourceTest, AFileThatCannotBeReadLeavesTheWindowAsItWas) {
    MainWindow* f = Open(kFirst, "first.htm");
    Ui(f).startMarkerBox->SetText("<p>");
    f->OpenFile(PathOf("missing.htm"));
    Settle();
    ASSERT_EQ(Current(), f);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(platform.messages[0].text.contains("missing.htm"));
    EXPECT_EQ(Ui(f).sourceView->Text(), kFirst);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p>");
    EXPECT_EQ(app->State().SrcName, "first.htm");
}

// The recent files, the latest first and without the one in the window, open from their menu;
// in review they wait for "Назад", and so do Ctrl+O and a drop.
TEST_F(OpenSourceTest, RecentFilesOpenWhileMarking) {
    Spit(dir / "second.htm", kSecond);
    Spit(dir / "third.htm", kSecond);
    MainWindow* f = Open(kFirst, "first.htm");
    f->OpenFile(PathOf("second.htm"));
    Settle();
    Current()->OpenFile(PathOf("third.htm"));
    Settle();
    f = Current();
    const QString first = QDir::toNativeSeparators(SourceRecords::FullPath(PathOf("first.htm")));
    const QString second = QDir::toNativeSeparators(SourceRecords::FullPath(PathOf("second.htm")));
    EXPECT_EQ(RecentEntries(f), (QStringList{"&1 " + second, "&2 " + first}));
    f->RecentMenu()->actions()[1]->trigger();
    Settle();
    ASSERT_NE(Current(), f);
    EXPECT_EQ(app->State().SrcName, "first.htm");

    f = Current();
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    Ui(f).outputTypeList->setCurrentIndex(Table);
    Ui(f).buildButton->click();
    ASSERT_TRUE(f->InReview());
    platform.titles.clear();
    platform.files = {PathOf("second.htm")};
    Key(f, Qt::Key_O, Qt::ControlModifier);
    Drop(Ui(f).sourceView->viewport(), PathOf("second.htm"));
    EXPECT_TRUE(platform.titles.empty());  // no file dialog
    EXPECT_EQ(Current(), f);
    EXPECT_TRUE(Ui(f).statusLine->text().contains("«Назад»"));
    QMenu* caption = f->findChild<QMenu*>("encodingMenu");
    emit caption->aboutToShow();
    EXPECT_FALSE(f->RecentMenu()->isEnabled());

    f->BackToMarking();
    emit caption->aboutToShow();
    EXPECT_TRUE(f->RecentMenu()->isEnabled());
    Key(f, Qt::Key_O, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(app->State().SrcName, "second.htm");
}

// The records survive any byte of a marker and any character of a path; a damaged line is
// passed over, and the oldest go beyond the most kept.
TEST_F(OpenSourceTest, RecordsKeepTheirBytes) {
    SourceRecord r;
    r.path = "/tmp/a b/словарь | 1.htm";
    r.built = true;
    r.name = std::string("\x98\xff\r\n=\"", 6);
    r.startMarker = "\r\n<p>\t";
    r.endMarker = std::string(1, '\0') + "</b>";
    r.newLine = true;
    r.outputType = 5;
    const std::vector<SourceRecord> back =
        SourceRecords::Parse(SourceRecords::Text({r}) + "\nnot a record\n");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].path, r.path);
    EXPECT_EQ(back[0].name, r.name);
    EXPECT_EQ(back[0].startMarker, r.startMarker);
    EXPECT_EQ(back[0].endMarker, r.endMarker);
    EXPECT_TRUE(back[0].newLine);
    EXPECT_EQ(back[0].outputType, 5);

    for (int i = 0; i < SourceRecords::kKept + 3; ++i) {
        r.path = QString("/tmp/f%1.htm").arg(i);
        SourceRecords::Built(r);
    }
    const std::vector<SourceRecord> all = SourceRecords::All();
    ASSERT_EQ(all.size(), static_cast<size_t>(SourceRecords::kKept));
    EXPECT_EQ(all.front().path, QString("/tmp/f%1.htm").arg(SourceRecords::kKept + 2));
    EXPECT_EQ(all.back().path, "/tmp/f3.htm");
}

}  // namespace
}  // namespace dravik::test
