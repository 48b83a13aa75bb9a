// dravik: the window program.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "platform/platform.h"
#include "platform/program_folder.h"
#include "ui/application.h"
#include "ui/program_setup.h"
#include "workspace/failure_text.h"
#include "workspace/piece_store.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("dravik");
    dravik::SetUpProgram();
    QApplication::setWindowIcon(QIcon(":/dravik/dravik.png"));
    // The program ends when its own last window closes, not when a dialog does.
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        dravik::Platform platform;
        // Without a piece folder of its own the program cannot work; the user has been told why.
        const std::unique_ptr<dravik::PieceFolderLock> lock = dravik::TakeProgramFolder(platform);
        if (!lock) return 1;
        dravik::Application app(platform, lock->ProgramFolder(), lock->FolderName());
        QStringList files = QApplication::arguments().mid(1);
        app.Main(files);
        return QApplication::exec();
    } catch (const std::exception& e) {
        // What no window caught: said in Russian, and the program ends.
        QMessageBox::critical(nullptr, "Dravik", QString::fromStdString(dravik::FailureText(e)));
        return 2;
    }
}
