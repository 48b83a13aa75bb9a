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
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdlib>

#include "platform/platform.h"
#include "ui/application.h"
#include "ui/card_view.h"
#include "ui/main_window.h"
#include "ui/merge_window.h"
#include "ui/program_setup.h"
#include "window_controls.h"

namespace {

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
