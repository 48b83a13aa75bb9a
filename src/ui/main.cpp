// dravik: the window program.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/failure_text.h"
#include "app/piece_store.h"
#include "platform/platform.h"
#include "platform/program_folder.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("dravik");
    QApplication::setWindowIcon(QIcon(":/dravik/dravik.png"));
    // The program ends when its own last window closes, not when a dialog does.
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        const QString folder = QString::fromStdString(dravik::DefaultProgramFolder().string());
        dravik::PieceFolderLock lock(folder);
        dravik::Platform platform;
        dravik::Application app(platform, folder, lock.FolderName());
        QStringList files = QApplication::arguments().mid(1);
        app.Main(files);
        return QApplication::exec();
    } catch (const std::exception& e) {
        // What no window caught: said in Russian, and the program ends.
        QMessageBox::critical(nullptr, "Dravik", QString::fromStdString(dravik::FailureText(e)));
        return 2;
    }
}
