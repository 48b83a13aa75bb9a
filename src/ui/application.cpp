/*
 * Moves the program between its main window and its merge window, which share one state and one
 * piece store held here. Main picks the first road; the roads that open a source make a new main
 * window, fill it from what was loaded and show it. A replaced window is hidden and let go of at
 * once but deleted later, since the call may come from its own handler. m_discarding and the two
 * window pointers tell the program's own putting away of a window from a closing by the user,
 * which ends the program.
 */
#include "ui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "merge/merge_files.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "ui/main_window.h"
#include "ui/merge_window.h"
#include "workspace/failure_text.h"
#include "workspace/load_source.h"

namespace dravik {

Application::Application(Platform& platform, const QString& programFolder,
                         const QString& pieceFolder, size_t pieceSize)
    : m_platform(platform) {
    // Set before the store, which is built from this folder on the next line.
    m_state.WinDir = programFolder.toStdString();
    m_store = std::make_unique<PieceStore>(m_state.WinDir, pieceSize, pieceFolder.toStdString());
}

Application::~Application() {
    // Never reset here: a closing reported while the windows are hidden and deleted must not queue
    // a quit. They are deleted at once rather than later, while the state and the store they were
    // given still exist.
    m_discarding = true;
    // Hidden first, so that each keeps its size and place as when it is put away.
    for (QWidget* w : {static_cast<QWidget*>(m_mainWindow.data()),
                       static_cast<QWidget*>(m_mergeWindow.data())}) {
        // Null when the window was never made, was discarded or is already gone.
        if (!w) continue;
        w->hide();
        delete w;
    }
}

void Application::Main(const QStringList& files) {
    NewMainWindow();
    // The hand-off is read once and reset before anything else, so a failed one is never
    // tried again.
    const QString handOff = Settings::Read("Common", "File", "*");
    Settings::Write("Common", "File", "*");
    const QString notKept = Settings::NotKept();
    if (!notKept.isEmpty()) {
        // Qt's own dialogs keep their state beside the user's settings: in the program folder,
        // which is this user's, instead.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_state.WinDir));
        m_platform.Message(
            nullptr, QMessageBox::Warning, "Dravik",
            "Настройки программы не будут сохранены в " + Settings::FilePath() + ".\n" + notKept);
    }
    // An argument goes before the hand-off, which is already reset by now and so is dropped.
    // Further arguments are not opened; "*" stands for no hand-off.
    if (!files.isEmpty())
        LoadSource(files.first());
    else if (handOff != "*")
        LoadSource(handOff);
    else
        ChooseStart();
}

void Application::DiscardMainWindow() {
    if (!m_mainWindow) return;
    // Deleted later: the window may be the one whose handler is running now.
    m_discarding = true;
    m_mainWindow->hide();
    m_mainWindow->deleteLater();
    // Cleared at once though the window lives until the event loop deletes it: a closing it
    // reports after the flag is reset no longer matches m_mainWindow and is ignored.
    m_mainWindow = nullptr;
    m_discarding = false;
}

// The new window comes back hidden, so that the caller can fill and place it before it is seen. A
// caller that needs the old window's place must read it before this call.
MainWindow* Application::NewMainWindow() {
    DiscardMainWindow();
    m_mainWindow = new MainWindow(*this, m_state, *m_store, m_platform);
    return m_mainWindow;
}

void Application::ChooseStart() {
    DiscardMainWindow();
    m_state.BrowseTitle = "Выберите папку с файлами будущего словаря";
    m_state.BrowseFlags = 0;
    const QString folder = m_platform.PickFolder(QString::fromStdString(m_state.BrowseTitle));
    // Stored before the test, so that a cancelled choice leaves the folder empty in the state too.
    m_state.MergeFolder = folder.toStdString();
    if (!folder.isEmpty()) {
        QString name = QDir::fromNativeSeparators(folder);
        // The folder's own name becomes the source name: "/home/books/bible" gives "bible".
        // Without a slash lastIndexOf is -1, and mid(0) keeps the whole name.
        m_state.SrcName = name.mid(name.lastIndexOf('/') + 1).toStdString();
        ShowMergeWindow();
        return;
    }
    ChooseFile();
}

void Application::ChooseFile() {
    const QString path = m_platform.PickFile("Выберите файл будущего словаря",
                                             "Файлы с расширением .htm|*.htm|Все файлы|*.*");
    if (!path.isEmpty()) {
        LoadSource(path);
        return;
    }
    // A cancelled choice still ends in a window, an empty one; ChooseStart has put the earlier one
    // away.
    NewMainWindow()->show();
}

void Application::LoadSource(const QString& path) {
    // Made before the file is read, so the earlier window is given up even when the reading fails.
    // OpenAnother and ReloadSource read first.
    MainWindow* window = NewMainWindow();
    try {
        // The qualified name reaches the free function; a bare LoadSource would find this method.
        LoadedSource loaded = dravik::LoadSource(path.toStdString(), *m_store, m_state);
        window->ApplyLoaded(loaded);
    } catch (const std::exception& e) {
        // Shown before the message, which takes it as its parent.
        window->show();
        m_platform.Message(window, QMessageBox::Critical, "Dravik",
                           "Файл не открыт: " + (path.isEmpty() ? QString("(пустое имя)") : path) +
                               "\n" + QString::fromStdString(FailureText(e, path.toStdString())));
        return;
    }
    window->show();
}

void Application::ReloadSource(const std::string& encoding) {
    MainWindow* old = CurrentMainWindow();
    // Without a window or a source there is nothing to read again.
    if (!old || m_state.SrcName.empty()) return;
    const std::filesystem::path path = m_state.SrcFolder / m_state.SrcName;
    try {
        // Read while the old window is still the current one, so that a file that cannot be read
        // leaves it on the screen, and the message has it as parent.
        LoadedSource loaded = dravik::LoadSource(path, *m_store, m_state, encoding);
        // Taken before NewMainWindow hides the old window and hands it over for deletion.
        const QPoint where = old->pos();
        MainWindow* window = NewMainWindow();
        window->ApplyLoaded(loaded);
        window->MoveOnScreen(where);
        window->show();
    } catch (const std::exception& e) {
        m_platform.Message(old, QMessageBox::Critical, "Dravik",
                           "Файл не открыт: " + QString::fromStdString(path.string()) + "\n" +
                               QString::fromStdString(e.what()));
    }
}

void Application::OpenAnother(const QString& path) {
    MainWindow* old = CurrentMainWindow();
    // With no visible window there is none to leave as it was, so the plain road is taken, which
    // shows an empty window on failure.
    if (!old || !old->isVisible()) {
        LoadSource(path);
        return;
    }
    // The old source's pieces are written before the new one's take their files; a write that
    // fails goes with the source the user let go.
    try {
        m_store->Flush();
    } catch (const std::exception&) {
    }
    (void)m_store->TakeFailure();
    // Declared outside the try, so that the old window is replaced only after the reading has
    // succeeded.
    LoadedSource loaded;
    try {
        loaded = dravik::LoadSource(path.toStdString(), *m_store, m_state);
    } catch (const std::exception& e) {
        m_platform.Message(old, QMessageBox::Critical, "Dravik",
                           "Файл не открыт: " + path + "\n" +
                               QString::fromStdString(FailureText(e, path.toStdString())));
        return;
    }
    const QPoint where = old->pos();
    MainWindow* window = NewMainWindow();
    window->ApplyLoaded(loaded);
    window->MoveOnScreen(where);
    window->show();
}

// Null before Main and after ChooseStart has put the window away, until a road makes the next one.
MainWindow* Application::CurrentMainWindow() const {
    return m_mainWindow.data();
}

// Works as DiscardMainWindow does, with the deletion put off, since the merge window's own handler
// may be what called.
void Application::DiscardMergeWindow() {
    if (!m_mergeWindow) return;
    m_discarding = true;
    m_mergeWindow->hide();
    m_mergeWindow->deleteLater();
    m_mergeWindow = nullptr;
    m_discarding = false;
}

// The state must hold the folder and the source name before this call, as ChooseStart sees to: the
// window is built on it.
void Application::ShowMergeWindow() {
    DiscardMergeWindow();
    m_mergeWindow = new MergeWindow(*this, m_state, m_platform);
    m_mergeWindow->show();
}

MergeWindow* Application::CurrentMergeWindow() const {
    return m_mergeWindow.data();
}

// Unlike LoadSource, a failure does not return early: after the message the main window is still
// placed and shown, and the merge window still goes.
void Application::MergeDone(const MergeResult& result, const QPoint& where) {
    MainWindow* window = NewMainWindow();
    try {
        window->ApplyLoaded(HandOffMerge(result, *m_store, m_state));
    } catch (const std::exception& e) {
        m_platform.Message(window, QMessageBox::Critical, "Dravik",
                           "Файл не открыт: " + QString::fromStdString(result.mergedFile.string()) +
                               "\n" +
                               QString::fromStdString(FailureText(e, result.mergedFile.string())));
    }
    // The merge window's place, with the main window's own size: on the screen all of it.
    window->MoveOnScreen(where);
    window->show();
    // Last, when the main window is already shown, so that the user is not left without a window
    // in between.
    DiscardMergeWindow();
}

void Application::MergeCancelled(const QPoint& where) {
    // A main window that still exists is used again; after ChooseStart there is none, and an empty
    // one is made.
    MainWindow* window = m_mainWindow ? m_mainWindow.data() : NewMainWindow();
    window->MoveOnScreen(where);
    window->show();
    DiscardMergeWindow();
}

void Application::StartOverFromMerge() {
    DiscardMergeWindow();
    ChooseStart();
}

void Application::MergeWindowClosed(MergeWindow* window) {
    // A window the program is putting away, or one already replaced, must not end the program.
    if (m_discarding || window != m_mergeWindow) return;
    // Queued, so that the quit runs from the event loop after the window's close handler has
    // returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void Application::OpenReplaceDialog() {
    if (m_mainWindow) m_mainWindow->OpenReplaceDialog();
}

void Application::CloseAll() {
    // Both windows are put away through the discard methods, so that their closing queues no quit
    // of its own; the one below ends the program.
    DiscardMergeWindow();
    DiscardMainWindow();
    QCoreApplication::quit();
}

void Application::MainWindowClosed(MainWindow* window) {
    // While a merge window is open the program goes on in it, so the closing of the main window
    // does not count.
    if (m_discarding || window != m_mainWindow || m_mergeWindow) return;
    // Closed by the desktop (not by the program): the program ends with its last window.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

}  // namespace dravik
