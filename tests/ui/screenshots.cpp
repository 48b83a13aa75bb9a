// Pictures of the windows for the README: the main window on the sample glossary with its
// markers set (the first cards beside the view), its review of a DSL build as cards, and the
// merge window on a folder of three small
// files. Run by scripts/screenshots; the desktop's dialogs are answered here.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdlib>

#include "platform/platform.h"
#include "ui/application.h"
#include "ui/card_view.h"
#include "ui/main_window.h"
#include "ui/marker_suggestion.h"
#include "ui/merge_window.h"
#include "ui/program_setup.h"
#include "ui/source_view.h"
#include "window_controls.h"

namespace {

// Drives the real application twice in one process, without a user, and writes a PNG of each
// window it brings up. Both runs share one scratch folder, which holds the settings and the input
// files, and one platform object that answers the dialogs. The first run opens a copy of the
// sample given as an argument; the second gets no file and is led to the merge window by the
// folder the platform returns. Each Application lives in its own block, so the first is destroyed
// before the second starts.
class Answers : public dravik::Platform {
  public:
    QString PickFile(const QString&, const QString&) override { return {}; }
    QString PickFolder(const QString&) override { return folder; }
    void Message(QWidget*, QMessageBox::Icon, const QString&, const QString&) override {}
    QString folder;
};

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ui_screenshots SAMPLE OUTDIR\n");
        return 2;
    }
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit().constData(), 1);
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    dravik::SetUpProgram();
    const QString sample = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString shot = scratch.path() + "/shot";
    QDir().mkpath(shot);
    QFile::copy(sample, shot + "/glossary.htm");
    Answers platform;
    using dravik::test::Ui;

    int failures = 0;
    auto save = [&](QWidget* w, const QString& name) {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        if (!w->grab().save(out + "/" + name)) ++failures;
    };
    {
        dravik::Application app(platform, scratch.path(), "Temp");
        app.Main({shot + "/glossary.htm"});
        dravik::MainWindow* f = app.CurrentMainWindow();
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).newLineCheck->setChecked(true);
        Ui(f).endMarkerBox->SetText("</b>");
        // The article count comes in the background a moment after the markers are set.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        save(f, "main-window.png");
        // The review of a DSL build as cards: the sample's first page, the search at one heading.
        Ui(f).outputTypeList->setCurrentIndex(6);
        f->ClickBuildButton();
        if (auto* cards = f->findChild<dravik::CardView*>("cardView")) {
            cards->SearchBox()->setText("авва");
            save(f, "card-view.png");
        } else {
            ++failures;
        }
    }
    {
        // "Подобрать признаки" on the third article of the sample, its proposals open.
        dravik::Application app(platform, scratch.path(), "Temp");
        app.Main({shot + "/glossary.htm"});
        dravik::MainWindow* f = app.CurrentMainWindow();
        const std::string text = Ui(f).sourceView->Text();
        size_t from = text.find("<p><b>");
        for (int i = 0; i < 2; ++i) from = text.find("<p><b>", from + 1);
        Ui(f).sourceView->SetSelStart(from);
        Ui(f).sourceView->SetSelLength(text.find("<p><b>", from + 1) - from);
        int line = 0, index = 0;
        Ui(f).sourceView->getCursorPosition(&line, &index);
        Ui(f).sourceView->setFirstVisibleLine(std::max(0, line - 3));
        auto* button = f->findChild<QPushButton*>("suggestButton");
        auto* suggestion = f->findChild<dravik::MarkerSuggestion*>();
        if (!button || !suggestion) return 1;
        button->click();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && !suggestion->Menu()->isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // The menu is a window of its own: drawn onto the window's picture where it stands.
        QMenu* menu = suggestion->Menu();
        menu->setActiveAction(menu->actions().value(0));
        const QRect windowRect = f->frameGeometry();
        const QRect menuRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        const QRect all = windowRect.united(menuRect);
        QPixmap picture(all.size());
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawPixmap(windowRect.topLeft() - all.topLeft(), f->grab());
        painter.drawPixmap(menuRect.topLeft() - all.topLeft(), menu->grab());
        painter.end();
        if (!picture.save(out + "/suggest-markers.png")) ++failures;
        menu->hide();
    }
    {
        const QString folder = scratch.path() + "/Словарь";
        QDir().mkpath(folder);
        Write(folder + "/A.txt", "<body>a</body>");
        Write(folder + "/b.htm", "<body><p><b>b</b></body>");
        Write(folder + "/c.rtf",
              "{\\rtf1\\ansi\\ansicpg1251 {\\b \\'c0\\'e2\\'e2\\'e0} \\'ee\\'f2\\'e5\\'f6.\\par}");
        platform.folder = folder;
        dravik::Application app(platform, scratch.path(), "Temp");
        app.Main({});
        dravik::MergeWindow* m = app.CurrentMergeWindow();
        if (!m) return 1;
        Ui(m).fileList->setCurrentRow(2);
        m->ShowSelectedFile();
        save(m, "merge-window.png");
    }
    return failures;
}
