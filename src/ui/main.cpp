// dravik: the window program.
#include <QApplication>

#include "app/piece_store.h"
#include "platform/platform.h"
#include "platform/program_folder.h"
#include "ui/application.h"
#include "ui/program_setup.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("dravik");
    dravik::SetUpProgram();
    QApplication::setWindowIcon(QIcon(":/dravik/dravik.png"));
    // The program ends when its own last window closes, not when a dialog does.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString folder = QString::fromStdString(dravik::DefaultProgramFolder().string());
    dravik::PieceFolderLock lock(folder);
    dravik::Platform platform;
    dravik::Application app(platform, folder, lock.FolderName());
    QStringList files = QApplication::arguments().mid(1);
    app.Main(files);
    return QApplication::exec();
}
