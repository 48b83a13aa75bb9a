// The status line of both windows: its text painted at once, its width the progress, painted at
// most every 40 ms while a task moves it and always at its end.
#include <QElapsedTimer>
#include <QEvent>

#include "ui/status_line.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

class StatusLineTest : public ::testing::Test {
  protected:
    // The strip within a window, as the windows hold it.
    void SetUp() override {
        window.resize(400, 100);
        strip->setGeometry(0, 80, 400, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    QWidget window;
    QWidget* strip = new QWidget(&window);
    StatusLine* line = new StatusLine(strip);
};

TEST_F(StatusLineTest, WidthIsTheFractionOfTheFullWidth) {
    struct Case {
        double fraction;
        int fullWidth, width;
    } cases[] = {
        {0, 400, 0},   {0.25, 400, 100}, {0.5, 401, 201},
        {1, 400, 400}, {1.5, 400, 600},  {1, 250, 250},
    };
    for (const Case& c : cases) {
        line->ShowProgress(c.fraction, c.fullWidth);
        EXPECT_EQ(line->geometry(), QRect(0, 0, c.width, strip->height())) << c.fraction;
    }
}

TEST_F(StatusLineTest, ProgressIsPaintedAtMostEvery40MsAndAlwaysAtTheEnd) {
    PaintCounter painted(line);
    QElapsedTimer clock;
    clock.start();
    // A walk of many small steps, none of them let the event loop run.
    for (int step = 1; step <= 300; ++step) line->ShowProgress(step / 400.0, 400);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(painted.paints, 1);  // the first step
    EXPECT_LE(painted.paints, 1 + elapsed / 40 + 1) << elapsed << " ms";

    // The end of the walk is painted at once, however soon it comes.
    int before = painted.paints;
    line->ShowProgress(1, 400);
    EXPECT_EQ(painted.paints, before + 1);
    // A step that does not change the width paints nothing.
    before = painted.paints;
    line->ShowProgress(1, 400);
    EXPECT_EQ(painted.paints, before);
}

TEST_F(StatusLineTest, TextIsPaintedAtOnceThoughStepsWait) {
    PaintCounter painted(line);
    line->ShowProgress(0.1, 400);
    line->ShowProgress(0.2, 400);  // within 40 ms of the first: left for later
    const int before = painted.paints;
    line->SetStatus("[001]: Ищу заголовки статей...");
    EXPECT_EQ(line->text(), "[001]: Ищу заголовки статей...");
    EXPECT_EQ(painted.paints, before + 1);
}

TEST_F(StatusLineTest, AStepInBetweenIsPaintedOnceTheWindowIsIdle) {
    PaintCounter painted(line);
    line->ShowProgress(0.1, 400);
    line->ShowProgress(0.2, 400);  // within 40 ms of the first: left for later
    const int painting = painted.paints;
    QCoreApplication::processEvents();
    EXPECT_GT(painted.paints, painting);
    EXPECT_EQ(line->width(), 80);
}

}  // namespace
}  // namespace dravik::test
