#include "ui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/failure_text.h"
#include "app/load_source.h"
#include "merge/merge_files.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "ui/form1.h"
#include "ui/form2.h"

namespace dravik {

Application::Application(Platform& platform, const QString& programFolder,
                         const QString& pieceFolder, size_t pieceSize)
    : platform_(platform) {
    state_.WinDir = programFolder.toStdString();
    store_ = std::make_unique<PieceStore>(state_.WinDir, pieceSize, pieceFolder.toStdString());
}

Application::~Application() {
    discarding_ = true;
    if (form1_) delete form1_.data();
    if (form2_) delete form2_.data();
}

void Application::Main(const QStringList& files) {
    NewMainWindow();
    // The hand-off is read once and reset before anything else, so a failed one is never
    // tried again.
    const QString handOff = Settings::Read("Common", "File", "*");
    Settings::Write("Common", "File", "*");
    if (!files.isEmpty())
        LoadSource(files.first());
    else if (handOff != "*")
        LoadSource(handOff);
    else
        ChooseStart();
}

void Application::DiscardMainWindow() {
    if (!form1_) return;
    // Deleted later: the window may be the one whose handler is running now.
    discarding_ = true;
    form1_->hide();
    form1_->deleteLater();
    form1_ = nullptr;
    discarding_ = false;
}

Form1* Application::NewMainWindow() {
    DiscardMainWindow();
    form1_ = new Form1(*this, state_, *store_, platform_);
    return form1_;
}

void Application::ChooseStart() {
    DiscardMainWindow();
    state_.BrowseTitle = "Выберите папку с файлами будущего словаря";
    state_.BrowseFlags = 0;
    const QString folder = platform_.PickFolder(QString::fromStdString(state_.BrowseTitle));
    state_.MergeFolder = folder.toStdString();
    if (!folder.isEmpty()) {
        QString name = QDir::fromNativeSeparators(folder);
        state_.SrcName = name.mid(name.lastIndexOf('/') + 1).toStdString();
        ShowMergeWindow();
        return;
    }
    ChooseFile();
}

void Application::ChooseFile() {
    const QString path = platform_.PickFile("Выберите файл будущего словаря",
                                            "Файлы с расширением .htm|*.htm|Все файлы|*.*");
    if (!path.isEmpty()) {
        LoadSource(path);
        return;
    }
    NewMainWindow()->show();
}

void Application::LoadSource(const QString& path) {
    Form1* window = NewMainWindow();
    try {
        LoadedSource loaded = dravik::LoadSource(path.toStdString(), *store_, state_);
        window->ApplyLoaded(loaded);
    } catch (const std::exception& e) {
        window->show();
        platform_.Message(window, QMessageBox::Critical, "Dravik",
                          "Файл не открыт: " + (path.isEmpty() ? QString("(пустое имя)") : path) +
                              "\n" + QString::fromStdString(FailureText(e, path.toStdString())));
        return;
    }
    window->show();
}

Form1* Application::MainWindow() const {
    return form1_.data();
}

void Application::DiscardMergeWindow() {
    if (!form2_) return;
    discarding_ = true;
    form2_->hide();
    form2_->deleteLater();
    form2_ = nullptr;
    discarding_ = false;
}

void Application::ShowMergeWindow() {
    DiscardMergeWindow();
    form2_ = new Form2(*this, state_, platform_);
    form2_->show();
}

Form2* Application::MergeWindow() const {
    return form2_.data();
}

void Application::MergeDone(const MergeResult& result, const QPoint& where) {
    Form1* window = NewMainWindow();
    try {
        window->ApplyLoaded(HandOffMerge(result, *store_, state_));
    } catch (const std::exception& e) {
        platform_.Message(window, QMessageBox::Critical, "Dravik",
                          "Файл не открыт: " + QString::fromStdString(result.mergedFile.string()) +
                              "\n" +
                              QString::fromStdString(FailureText(e, result.mergedFile.string())));
    }
    window->move(where);
    window->show();
    DiscardMergeWindow();
}

void Application::MergeCancelled(const QPoint& where) {
    Form1* window = form1_ ? form1_.data() : NewMainWindow();
    window->move(where);
    window->show();
    DiscardMergeWindow();
}

void Application::StartOverFromMerge() {
    DiscardMergeWindow();
    ChooseStart();
}

void Application::MergeWindowClosed(Form2* window) {
    if (discarding_ || window != form2_) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void Application::OpenReplaceDialog() {
    if (form1_) form1_->OpenReplaceDialog();
}

void Application::CloseAll() {
    DiscardMergeWindow();
    DiscardMainWindow();
    QCoreApplication::quit();
}

void Application::MainWindowClosed(Form1* window) {
    if (discarding_ || window != form1_ || form2_) return;
    // Closed by the desktop (not by the program): the program ends with its last window.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

}  // namespace dravik
