// The window program on a large source: the real main window, offscreen, loading a glossary,
// switching through every piece and back, asking the view for its selection at the end of a
// piece, marking (the time until the window shows its article count), then building one road
// (a table unless told) and saving it. Each step's wall time is
// printed; run it under /usr/bin/time -v for the peak memory (bench/large-sources.sh does both).
//
//   QT_QPA_PLATFORM=offscreen dravik-window-bench FILE [bible|table|csv|dsl]
//
// FILE is copied into a private temporary folder first, so that the build writes its output
// there; the settings and the piece folder are private too, and everything is removed at the end.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/application.h"
#include "ui/box_edit.h"
#include "ui/live_count.h"
#include "ui/main_window.h"
#include "ui/replace_dialog.h"
#include "ui/source_view.h"
#include "window_controls.h"  // tests/ui: the window's controls, as its tests drive them
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace {

using namespace dravik;
namespace fs = std::filesystem;
using dravik::test::Ui;

// The desktop, answered without dialogs; a message box is printed.
class QuietPlatform : public Platform {
  public:
    QString PickFile(const QString&, const QString&) override { return {}; }
    QString PickFolder(const QString&) override { return {}; }
    QString InputBox(QWidget*, const QString&, const QString&) override { return {}; }
    void Message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text) override {
        std::printf("  [message] %s: %s\n", title.toUtf8().constData(),
                    QString(text).replace("\r\n", " / ").toUtf8().constData());
    }
    bool OpenDocument(const QString&) override { return false; }
    QString TimeOfDay() override { return "00:00:00"; }
};

// Notes a paint of the object it watches, and when the first one since `Reset` was done: the
// paint is handed on to the object from here, so that its end is seen before the events queued
// behind it (the editor's wrapping of the lines below the screen) run.
class PaintWatch : public QObject {
  public:
    bool seen = false;
    double paintedMs = 0;  // the end of the first paint, on `clock`
    void Reset(QElapsedTimer* clock) {
        seen = false;
        clock_ = clock;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint || inside_) return false;
        inside_ = true;
        QCoreApplication::sendEvent(o, e);
        inside_ = false;
        if (!seen && clock_) paintedMs = static_cast<double>(clock_->nsecsElapsed()) / 1e6;
        seen = true;
        return true;
    }

  private:
    QElapsedTimer* clock_ = nullptr;
    bool inside_ = false;
};

// Lets the window paint what the step changed.
void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

double Ms(QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void Line(const char* what, double ms, const std::string& more = {}) {
    std::printf("%-38s %10.1f ms%s\n", what, ms, more.c_str());
    std::fflush(stdout);
}

// The wall time of a shell command, the median of three runs.
double MedianOfThree(const std::string& command) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
        runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

std::string Spread(std::vector<double> v) {
    if (v.empty()) return "   (none)";  // a source of one piece has nothing to switch to
    std::sort(v.begin(), v.end());
    char buf[128];
    std::snprintf(buf, sizeof buf, "   (%zu: median %.2f ms, max %.2f ms)", v.size(),
                  v[v.size() / 2], v.back());
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string roads[] = {"bible", "table", "csv", "dsl"};
    int road = Table;
    if (argc == 3) road = static_cast<int>(std::find(roads, roads + 4, argv[2]) - roads);
    if (argc < 2 || argc > 3 || road > Dsl) {
        std::fprintf(stderr, "usage: QT_QPA_PLATFORM=offscreen %s FILE [bible|table|csv|dsl]\n",
                     argv[0]);
        return 2;
    }
    const fs::path home = MakePrivateFolder("dravik-window-bench-");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path source = home / "glossary.htm";
    fs::copy_file(argv[1], source);
    // The copy keeps the file's time: a file written in the last seconds is also hashed at the
    // load, for the check of a change on disk (FileStamp::recent), which FILE itself need not be.
    fs::last_write_time(source, fs::last_write_time(argv[1]));
    const double size = static_cast<double>(fs::file_size(source));

    int rc = 0;
    {
        QApplication qt(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QuietPlatform platform;
        Application app(platform, QString::fromStdString((home / "win").string()), "Temp");
        QElapsedTimer t;

        // The yardstick: `cat SRC > DST` of the whole source, and with `sync DST` after it, in
        // this run (the median of three each). The engine's own copy, timed here before, moved by
        // a factor of seven from run to run on a busy machine; `cat` by a few per cent.
        const std::string copyCommand =
            "cat '" + source.string() + "' > '" + (home / "copy.htm").string() + "'";
        const double copy = MedianOfThree(copyCommand);
        const double copySynced =
            MedianOfThree(copyCommand + " && sync '" + (home / "copy.htm").string() + "'");
        fs::remove(home / "copy.htm");
        Line("cat SRC > DST (median of 3)", copy);
        Line("cat SRC > DST && sync DST (median of 3)", copySynced);

        // The load to the end of the view's first paint (what the user waits for), and to the end
        // of three rounds of events after it, which also run slices of the editor's wrapping of
        // the lines below the screen. The piece files are written meanwhile, on the store's own
        // threads: the time until they all are is printed too.
        PaintWatch painted;
        t.start();
        painted.Reset(&t);
        app.LoadSource(QString::fromStdString(source.string()));
        MainWindow* f = app.CurrentMainWindow();
        const auto ui = Ui(f);
        ui.sourceView->viewport()->installEventFilter(&painted);
        const double called = Ms(t);
        for (int i = 0; i < 100 && !painted.seen; ++i) QCoreApplication::processEvents();
        const double firstPaint = painted.seen ? painted.paintedMs : Ms(t);
        Settle();
        const double load = Ms(t);
        app.Store().Flush();
        const double written = Ms(t);
        const int pieces = ui.pieceList->count();
        Line("load and show", load, "   (" + std::to_string(pieces) + " pieces)");
        Line("  of which the load call", called);
        Line("  to the end of the first paint", firstPaint);
        Line("  until every piece file is written", written);

        // Every piece once, then back to the first: each switch saves the shown piece and loads
        // the next.
        std::vector<double> switches;
        QElapsedTimer all;
        all.start();
        // Of each switch, the call itself (save, load, into the editor) and the painting after.
        // The first paint of the new piece is what the hand on the mouse waits for: the time to
        // its end, and to the end of the round of events it came in, which may also run a slice
        // of the editor's wrapping of the lines below the screen (it wraps them in slices while
        // the window is idle); the three rounds of events of Settle run more of them.
        std::vector<double> calls, paints, firstPaints, firstRounds;
        auto switchTo = [&](int row) {
            t.start();
            painted.Reset(&t);
            f->SwitchToPiece(row);
            calls.push_back(Ms(t));
            for (int i = 0; i < 100 && !painted.seen; ++i) QCoreApplication::processEvents();
            firstRounds.push_back(Ms(t));
            firstPaints.push_back(painted.seen ? painted.paintedMs : Ms(t));
            Settle();
            switches.push_back(Ms(t));
            paints.push_back(switches.back() - calls.back());
        };
        for (int row = 1; row < pieces; ++row) switchTo(row);
        for (int row = pieces - 2; row >= 0; --row) switchTo(row);
        Line("switch through all pieces and back", Ms(all), Spread(switches));
        Line("  of which the switch call", 0, Spread(calls));
        Line("  and the painting after it", 0, Spread(paints));
        Line("switch to the end of the first paint", 0, Spread(firstPaints));
        Line("  and of its round of events", 0, Spread(firstRounds));

        // The same after an edit of each piece (its first character put over itself), so that
        // every switch writes the piece it leaves: 64 switches from the first piece on.
        const std::vector<double> walkCalls = calls, walk = switches, firstPaintsWalk = firstPaints;
        calls.clear();
        firstPaints.clear();
        firstRounds.clear();
        switches.clear();
        for (int n = 0, row = 0; n < 64 && pieces > 1; ++n) {
            row = (row + 1) % pieces;
            ui.sourceView->SetSelStart(0);
            ui.sourceView->SetSelLength(1);
            ui.sourceView->ReplaceSelection(ui.sourceView->SelectedText());
            switchTo(row);
        }
        const std::vector<double> firstPaintsEdited = firstPaints;
        Line("after an edit: the switch call", 0, Spread(calls));
        Line("  to the end of the first paint", 0, Spread(firstPaints));
        Line("  and of its round of events", 0, Spread(firstRounds));
        ui.sourceView->viewport()->removeEventFilter(&painted);
        calls = walkCalls;
        switches = walk;

        // The selection near the end of a piece, as the popup menu and the marker keys ask it.
        const size_t length = ui.sourceView->Length();
        ui.sourceView->SetSelStart(length - 10);
        ui.sourceView->SetSelLength(6);
        std::vector<double> queries;
        QElapsedTimer asked;
        asked.start();
        for (int i = 0; i < 200; ++i) {
            t.start();
            const size_t s = ui.sourceView->SelStart() + ui.sourceView->SelLength();
            queries.push_back(Ms(t));
            if (s != length - 4) rc = 1;
        }
        Line("selection start and length, 200x", Ms(asked), Spread(queries));

        // Replace in all pieces through the dialog, as a click on its button: "&quot;" by
        // itself, so that every piece is walked, replaced in and saved, and the build below
        // still sees the same text. `dravik-cli replace --mode pieces` with the same boxes is its
        // yardstick (bench/window.sh).
        f->OpenReplaceDialog();
        ReplaceDialog* dialog = f->CurrentReplaceDialog();
        Ui(dialog).modeList->setCurrentText("Во всех файлах");
        Ui(dialog).findBox->setEditText("&quot;");
        Ui(dialog).replaceBox->setEditText("&quot;");
        Settle();
        t.start();
        Ui(dialog).replaceButton->click();
        Settle();
        Line("replace in all pieces", Ms(t),
             "   (" + Ui(dialog).resultCaption->text().toStdString() + ")");
        dialog->hide();
        Settle();

        // Runs the window's events until `done` or `limitMs`, with a tick every millisecond on
        // the window's thread: returns the longest gap between two ticks once `measured`, the
        // longest a keystroke would have waited.
        auto runEvents = [](const std::function<bool()>& done, double limitMs,
                            const std::function<bool()>& measured) {
            QElapsedTimer tick, all;
            double longest = 0;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                if (tick.isValid() && measured()) longest = std::max(longest, Ms(tick));
                tick.start();
            });
            ticker.start(1);
            all.start();
            while (!done() && Ms(all) < limitMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            return longest;
        };
        const auto never = [] { return false; };
        const auto always = [] { return true; };
        // The view lays out the rest of a whole piece once it has kept it
        // SourceView::kLayoutWaitMs: the longest wait of the window meanwhile is one slice of it.
        f->SwitchToPiece(0);
        Settle();
        const double layoutGap = runEvents(never, 1000, always);
        const double idleGap = runEvents(never, 500, always);

        // Marking: from the last marker set to the article count on the status strip, with the
        // settle time after a change, and the count alone, from its start on its own thread.
        long articles = -1;
        const LiveCount* live = f->findChild<LiveCount*>();
        QObject::connect(live, &LiveCount::Counted,
                         [&](const ArticleCount& c) { articles = c.articles; });
        ui.nameBox->SetText("\xD1\xEB\xEE\xE2\xE0\xF0\xFC");  // Словарь
        ui.outputTypeList->setCurrentIndex(road);
        ui.startMarkerBox->SetText("<p><b>");
        t.start();
        ui.endMarkerBox->SetText("</b>");
        QElapsedTimer alone;
        const double countGap = runEvents(
            [&] {
                if (!alone.isValid() && live->Label()->isVisible()) alone.start();
                return articles >= 0 || t.elapsed() > 600000;
            },
            600000, [&] { return alone.isValid(); });
        const double marked = Ms(t);
        const double count = alone.isValid() ? Ms(alone) : marked;
        Line("marking to the article count", marked,
             "   (" + std::to_string(articles) + " articles; settle " +
                 std::to_string(LiveCount::kSettleMs) + " ms)");
        Line("the count alone", count);
        Line("longest wait of the window: idle", idleGap);
        Line("  while the view lays out its piece", layoutGap);
        Line("  while the count runs", countGap);
        if (articles < 0) rc = 1;
        t.start();
        f->ClickBuildButton();
        Settle();
        Line(("build: " + roads[road]).c_str(), Ms(t));
        t.start();
        f->ClickBuildButton();
        const double hidden = Ms(t);
        Settle();
        const double saved = Ms(t);
        Line("save and exit", saved);
        Line("  to the window hidden", hidden);

        const auto worst = [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        std::printf(
            "source %.1f MB; load and show %.2fx cat (to the first paint %.2fx); a switch to the "
            "first paint at worst %.1f ms, after an edit %.1f ms (one frame: 16 ms)\n",
            size / 1e6, load / copy, firstPaint / copy, worst(firstPaintsWalk),
            worst(firstPaintsEdited));
        std::printf("article count %.2fx cat; marking to the count %.2fx\n", count / copy,
                    marked / copy);
        std::printf("save and exit %.2fx cat && sync\n", saved / copySynced);
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return rc;
}
