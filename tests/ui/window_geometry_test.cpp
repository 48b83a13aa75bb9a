// Windows that grow: resized from the edges and the size grip, maximised by a double-click on
// the title, their size and place kept in [Dravik] and brought back inside the screen.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSizeGrip>

#include "ui/box_edit.h"
#include "ui/window_chrome.h"
#include "ui/window_geometry.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

class WindowGeometryTest : public WindowTest {
  protected:
    static QRect Available(QWidget* w) { return w->screen()->availableGeometry(); }
    static QString Kept(const char* key) {
        return Settings::Read(WindowGeometry::kSection, key, "");
    }
    // A press on `at`, a move by `by` and a release, as the mouse does it.
    static void Drag(QWidget* w, QPoint at, QPoint by) {
        const QPoint g = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent move(QEvent::MouseMove, at + by, g + by, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at + by, g + by, Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
    }
};

TEST(FitOnScreenTest, MovedAndShrunkIntoTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize least(400, 300);
    struct Case {
        const char* what;
        QRect wanted, want;
    } cases[] = {
        {"inside stays", {10, 20, 500, 400}, {10, 20, 500, 400}},
        {"off the right and bottom", {900, 700, 500, 400}, {500, 400, 500, 400}},
        {"off the left and top", {-300, -50, 500, 400}, {0, 0, 500, 400}},
        {"larger than the screen", {-10, 10, 1500, 900}, {0, 0, 1000, 800}},
        {"smaller than the least", {10, 10, 100, 100}, {10, 10, 400, 300}},
        {"far away", {50000, 50000, 500, 400}, {500, 400, 500, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(FitOnScreen(c.wanted, least, screen), c.want) << c.what;
    // A screen beside another one: its own origin.
    EXPECT_EQ(FitOnScreen({0, 0, 500, 400}, least, {1000, 0, 800, 600}), QRect(1000, 0, 500, 400));
    // A screen smaller than the least size: the least, from the screen's corner.
    EXPECT_EQ(FitOnScreen({50, 50, 300, 300}, least, {0, 0, 350, 250}), QRect(0, 0, 400, 300));
}

TEST(FitOnScreenTest, KeptTextReadBackOrRefused) {
    const std::optional<KeptGeometry> g = ParseGeometry(GeometryText({{-5, 7, 600, 500}, true}));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->normal, QRect(-5, 7, 600, 500));
    EXPECT_TRUE(g->maximised);
    for (const char* bad : {"", "1 2 3 4", "1 2 3 4 0 5", "a b c d e", "0 0 0 500 0",
                            "0 0 500 -1 0", "0 0 500 400 2", "0 0 999999 400 0"})
        EXPECT_FALSE(ParseGeometry(bad)) << bad;
}

// The first start: the size and place of old; the view and the piece list take what the window
// grows by, the boxes and buttons keep their rows; closed, the window is kept in [Dravik] and
// comes back there.
TEST_F(WindowGeometryTest, MainWindowGrowsAndComesBack) {
    MainWindow* f = Open("ab|ab|ab|ab|", "s.txt", 7);
    Settle();
    EXPECT_EQ(f->size(), QSize(Twips(f, 7320), Twips(f, 7455)));
    EXPECT_EQ(f->geometry().center(), Available(f).center());
    EXPECT_EQ(f->minimumSize(), f->size());
    const QSize view = Ui(f).sourceView->size();
    const int listHeight = Ui(f).pieceList->height();
    const int boxHeight = Ui(f).startMarkerBox->height();
    const int buttonHeight = Ui(f).buildButton->height();

    f->setGeometry(30, 40, f->width() + 100, f->height() + 80);
    Settle();
    EXPECT_EQ(Ui(f).sourceView->size(), view + QSize(100, 80));
    EXPECT_EQ(Ui(f).pieceList->height(), listHeight + 80);
    EXPECT_EQ(Ui(f).startMarkerBox->height(), boxHeight);
    EXPECT_EQ(Ui(f).buildButton->height(), buttonHeight);
    EXPECT_EQ(Ui(f).statusLine->width(), f->width());
    const QRect grown = f->geometry();

    app->CloseAll();
    Settle();
    EXPECT_EQ(Kept("MainWindow"), QString("30 40 %1 %2 0").arg(grown.width()).arg(grown.height()));
    // Nothing of it in the sections other programs read.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "NRK");
    for (const char* other : {"Common", "Vorn"}) {
        s.beginGroup(other);
        EXPECT_FALSE(s.childKeys().contains("MainWindow")) << other;
        s.endGroup();
    }

    f = Open("ab|ab|ab|ab|", "s.txt", 7);
    Settle();
    EXPECT_EQ(f->geometry(), grown);
    EXPECT_EQ(Ui(f).sourceView->size(), view + QSize(100, 80));
}

TEST_F(WindowGeometryTest, KeptPlaceOffTheScreenComesBackInside) {
    for (const char* kept : {"5000 -300 600 500 0", "-2000 9000 600 500 0", "0 0 9000 9000 0"}) {
        Settings::Write(WindowGeometry::kSection, "MainWindow", kept);
        MainWindow* f = Open("x");
        Settle();
        EXPECT_TRUE(Available(f).contains(f->geometry())) << kept;
        EXPECT_GE(f->width(), Twips(f, 7320)) << kept;
        app.reset();
    }
    // A damaged setting is the first start's place.
    Settings::Write(WindowGeometry::kSection, "MainWindow", "wide and tall");
    MainWindow* f = Open("x");
    EXPECT_EQ(f->size(), QSize(Twips(f, 7320), Twips(f, 7455)));
}

TEST_F(WindowGeometryTest, DoubleClickOnTheTitleMaximisesAndRestores) {
    MainWindow* f = Open("x");
    Settle();
    const QRect normal = f->geometry();
    QTest::mouseDClick(Ui(f).titleCaption, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(f->isMaximized());
    EXPECT_GT(f->width(), normal.width());
    app->CloseAll();
    Settle();
    EXPECT_EQ(Kept("MainWindow"), GeometryText({normal, true}));

    f = Open("x");
    Settle();
    EXPECT_TRUE(f->isMaximized());
    QTest::mouseDClick(Ui(f).titleCaption, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->geometry(), normal);
}

// Where the system does not resize the window, the edges and the grip follow the mouse; never
// below the first start's size.
TEST_F(WindowGeometryTest, EdgesAndGripResize) {
    MainWindow* f = Open("x");
    Settle();
    const QRect start = f->geometry();
    QWidget* right = f->childAt(f->width() - 1, f->height() / 2);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->cursor().shape(), Qt::SizeHorCursor);
    Drag(right, {1, 10}, {60, 0});
    EXPECT_EQ(f->geometry(), start.adjusted(0, 0, 60, 0));
    QWidget* left = f->childAt(0, f->height() / 2);
    ASSERT_NE(left, nullptr);
    Drag(left, {1, 10}, {-40, 0});
    EXPECT_EQ(f->geometry(), start.adjusted(-40, 0, 60, 0));
    Drag(left, {1, 10}, {500, 0});  // not narrower than at first
    EXPECT_EQ(f->width(), start.width());
    QWidget* top = f->childAt(f->width() / 2, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->cursor().shape(), Qt::SizeVerCursor);

    auto* grip = Ui(f).statusStrip->findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->geometry().bottomRight(), Ui(f).statusStrip->rect().bottomRight());
    const QSize before = f->size();
    Drag(grip, {2, 2}, {30, 20});
    EXPECT_EQ(f->size(), before + QSize(30, 20));
}

TEST_F(WindowGeometryTest, MergeWindowGrowsAndComesBack) {
    const std::filesystem::path folder = dir / "m";
    std::filesystem::create_directories(folder);
    Spit(folder / "a.htm", "<body>a</body>");
    auto start = [&] {
        platform.folders = {QString::fromStdString(folder.string())};
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp");
        app->Main({});
        Settle();
        return app->CurrentMergeWindow();
    };
    MergeWindow* m = start();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size(), QSize(Twips(m, 6975), Twips(m, 6735)));
    const int checkFromRight = m->width() - Ui(m).contentsCheck->geometry().right();
    const int listHeight = Ui(m).fileList->height();
    m->setGeometry(20, 30, m->width() + 120, m->height() + 50);
    Settle();
    EXPECT_EQ(Ui(m).fileList->height(), listHeight + 50);
    EXPECT_EQ(m->width() - Ui(m).contentsCheck->geometry().right(), checkFromRight);
    const QRect grown = m->geometry();
    app->CloseAll();
    Settle();
    m = start();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->geometry(), grown);
}

}  // namespace
}  // namespace dravik::test
