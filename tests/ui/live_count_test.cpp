// The article count while marking, in the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <chrono>
#include <thread>

#include "ui/box_edit.h"
#include "ui/live_count.h"
#include "ui_support.h"
#include "workspace/status_text.h"

namespace dravik::test {
namespace {

// Six articles, one of them with an empty heading, one with a start that meets the next start.
std::string Source() {
    return W(
        "<html><body><p><b>Авва</b> отец\r\n<p><b>Ад,</b> место \"тьмы\"<br>вечной\r\n"
        "<p><b>Аз</b> я<p><b>Без конца\r\n<p><b>Буки</b> буквы <i>Быт. 1:1</i>\r\n"
        "<p><b></b> пусто<p><b>Веди</b> знать<!-- c --></body></html>");
}

class LiveCountTest : public WindowTest {
  protected:
    static LiveCount* Live(MainWindow* f) { return f->findChild<LiveCount*>(); }
    static void Mark(MainWindow* f, int type, const std::string& end = "</b>") {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).outputTypeList->setCurrentIndex(type);
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText(end);
    }
    // Waits for the next count shown after `seen` counts.
    static bool WaitForCount(QSignalSpy& spy, qsizetype seen = 0) {
        return QTest::qWaitFor([&] { return spy.count() > seen; }, 10000);
    }
    // "Статей: N" of the build's report.
    QString BuildReportCount(MainWindow* f) {
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        if (platform.messages.empty()) return "no report";
        return QRegularExpression("Статей: \\d+").match(platform.messages[0].text).captured();
    }
};

// What the window shows before the build is what the build then reports, on every road and
// piece layout: one piece, pieces with articles across the cuts, another piece in the view with
// an article typed into it.
TEST_F(LiveCountTest, ShownCountIsTheBuildsReport) {
    struct Layout {
        const char* what;
        size_t pieceSize;
        int piece;  // the row switched to, -1 for none
        bool type;  // an article typed into the view
    };
    const Layout layouts[] = {
        {"one piece", kPieceSize, -1, false},
        {"pieces of 48", 48, -1, false},
        {"pieces of 48, the third in the view, edited", 48, 2, true},
    };
    for (const Layout& l : layouts) {
        // The four exact roads and the four Unicode entries after them.
        for (int type : {0, 1, 2, 3, 4, 5, 6, 7}) {
            SCOPED_TRACE(std::string(l.what) + ", road " + std::to_string(type));
            platform.messages.clear();
            std::filesystem::remove_all(win / "Temp");
            MainWindow* f = Open(Source(), "lexicon.htm", l.pieceSize);
            if (l.piece >= 0) f->SwitchToPiece(l.piece);
            if (l.type) {
                Ui(f).sourceView->SetSelStart(0);
                Ui(f).sourceView->ReplaceSelection(W("<p><b>Глаголь</b> речь "));
            }
            QSignalSpy counted(Live(f), &LiveCount::Counted);
            Mark(f, type);
            ASSERT_TRUE(WaitForCount(counted));
            const QString shown = Live(f)->ShownText();
            EXPECT_FALSE(Live(f)->Label()->isHidden());

            const QString report = BuildReportCount(f);
            EXPECT_TRUE(shown == report || shown.startsWith(report + " · "))
                << shown.toStdString() << " / " << report.toStdString();
            // The build's own texts take the strip from here on.
            EXPECT_TRUE(Live(f)->Label()->isHidden());
            if (&l == layouts && type == BibleDictionary) {  // the review's changes count nothing
                QTest::qWait(LiveCount::kSettleMs + 50);
                EXPECT_TRUE(Live(f)->Label()->isHidden());
            }
            EXPECT_EQ(Ui(f).statusLine->text(), "Как бы готово...");
            app.reset();
            Settle();
            std::filesystem::remove_all(dir.Path());
            std::filesystem::create_directory(dir.Path());
        }
    }
}

// Two copies of a document joined into one: the Unicode entries count the articles of both,
// behind the first "</body></html>" too, and their builds write as many, in one piece and in
// pieces.
TEST_F(LiveCountTest, UnicodeEntriesCountEveryCopyOfAJoinedDocument) {
    for (const size_t pieceSize : {kPieceSize, size_t{48}}) {
        for (int type : {4, 5, 6, 7}) {
            SCOPED_TRACE("pieces of " + std::to_string(pieceSize) + ", road " +
                         std::to_string(type));
            platform.messages.clear();
            std::filesystem::remove_all(win / "Temp");
            MainWindow* f = Open(Source() + "\r\n" + Source(), "lexicon.htm", pieceSize);
            QSignalSpy counted(Live(f), &LiveCount::Counted);
            Mark(f, type);
            ASSERT_TRUE(WaitForCount(counted));
            const QString shown = Live(f)->ShownText();
            EXPECT_TRUE(shown.startsWith("Статей: 10")) << shown.toStdString();
            EXPECT_EQ(BuildReportCount(f), "Статей: 10");
            app.reset();
            Settle();
            std::filesystem::remove_all(dir.Path());
            std::filesystem::create_directory(dir.Path());
        }
    }
}

TEST_F(LiveCountTest, HeadingsAndTroublesAreNamedBesideThePopupButton) {
    MainWindow* f = Open(Source());
    QSignalSpy counted(Live(f), &LiveCount::Counted);
    Mark(f, Table);
    ASSERT_TRUE(WaitForCount(counted));
    EXPECT_EQ(Live(f)->ShownText(), "Статей: 6 · Авва · Ад, · Аз · пустых: 1 · без конца: 1");
    EXPECT_EQ(Live(f)->Label()->toolTip(),
              "Статей: 6\nАвва\nАд,\nАз\nпустых заголовков: 1\n"
              "начал статей без конца до следующего начала: 1");
    // The status line keeps its popup button: the menu still opens. The count is a control of
    // its own: a click on it shows its whole text and leaves the popup button as it was; a click
    // on the status line left of it switches the button.
    const QString left = QString::fromStdString(StatusText(1));
    EXPECT_EQ(Ui(f).statusLine->text(), left);
    Select(f, 0, 3);
    EXPECT_TRUE(f->PopupAllowed(1));
    QLabel* label = Live(f)->Label();
    const QPoint onCount = label->mapTo(f, QPoint(label->width() / 2, label->height() / 2));
    EXPECT_EQ(f->childAt(onCount), label);  // the widget under the mouse: its tooltip shows
    platform.messages.clear();
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, onCount);
    EXPECT_EQ(Ui(f).statusLine->text(), left);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, label->toolTip());
    const QPoint onLine = Ui(f).statusLine->mapTo(f, QPoint(10, label->height() / 2));
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, onLine);
    EXPECT_EQ(Ui(f).statusLine->text(), QString::fromStdString(StatusText(2)));
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, onLine);
    EXPECT_EQ(Ui(f).statusLine->text(), left);

    // Ticking "new line" puts CR LF before the start marker: only the starts of lines count.
    Ui(f).newLineCheck->setChecked(true);
    EXPECT_EQ(Live(f)->ShownText(), "Считаю статьи...");
    ASSERT_TRUE(WaitForCount(counted, 1));
    EXPECT_EQ(Live(f)->ShownText(), "Статей: 4 · Ад, · Аз · Буки · пустых: 1");

    // Nothing found: said plainly, on the warning ground.
    Ui(f).newLineCheck->setChecked(false);
    Ui(f).endMarkerBox->SetText("</nothing>");
    ASSERT_TRUE(WaitForCount(counted, 2));
    EXPECT_EQ(Live(f)->ShownText(), "Статей не найдено · без конца: 7");
    const QColor warning = Live(f)->Label()->palette().color(QPalette::Window);
    EXPECT_NE(warning, Ui(f).statusLine->palette().color(QPalette::Window));

    // A marker emptied: nothing to count, nothing shown.
    Ui(f).endMarkerBox->SetText("");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Live(f)->Label()->isHidden(); }, 5000));
}

// A change while a count is under way cancels it: the window does not wait for the count (it is
// held inside the read of a piece meanwhile), and only the count of the new markers is shown.
TEST_F(LiveCountTest, AChangeCancelsTheCountUnderWay) {
    std::string source;
    for (int i = 0; i < 40; ++i) source += "<p><b>w" + std::to_string(i) + "</b> text<br>";
    MainWindow* f = Open(source, "lexicon.htm", 64);
    ASSERT_GT(Ui(f).pieceList->count(), 4);
    QSignalSpy counted(Live(f), &LiveCount::Counted);

    std::atomic<bool> held{false}, release{false};
    std::atomic<int> reads{0};
    SetFileFaultHook([&](const std::filesystem::path& p, FileStep s) {
        if (s == FileStep::Read && p.filename() == "tz3") {
            ++reads;
            if (!held.exchange(true))
                for (int i = 0; i < 500 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    });
    Mark(f, Csv);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 5000));
    EXPECT_EQ(Live(f)->ShownText(), "Считаю статьи...");
    Ui(f).endMarkerBox->SetText("</b> text");
    Ui(f).outputTypeList->setCurrentIndex(Table);
    QTest::qWait(2 * LiveCount::kSettleMs);  // the window goes on while the count is held
    EXPECT_EQ(Live(f)->ShownText(), "Считаю статьи...");
    EXPECT_EQ(counted.count(), 0);
    release = true;
    ASSERT_TRUE(WaitForCount(counted));
    QTest::qWait(2 * LiveCount::kSettleMs);
    SetFileFaultHook({});
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(reads.load(), 2);  // the held count stopped; the next read the piece again
    EXPECT_EQ(Live(f)->ShownText().section(" · ", 0, 0), BuildReportCount(f));
}

}  // namespace
}  // namespace dravik::test
