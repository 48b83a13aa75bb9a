// The program's start-up roads and the lifetime of its windows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace dravik {

class MainWindow;
class MergeWindow;
class Platform;
struct MergeResult;

class Application : public QObject {
    Q_OBJECT
  public:
    // `programFolder` holds the piece folder `pieceFolder` (Temp, Temp2, ...).
    Application(Platform& platform, const QString& programFolder, const QString& pieceFolder,
                size_t pieceSize = kPieceSize);
    ~Application() override;

    // Start: consumes the hand-off setting, then takes one of the roads. A FILE argument opens
    // that file as a hand-off would.
    void Main(const QStringList& files);
    // Ask for a folder to merge, else for a file.
    void ChooseStart();
    void ChooseFile();
    // Loads a source into a new main window and shows it; a file that cannot be read is
    // reported and the empty main window is shown.
    void LoadSource(const QString& path);
    // The current source read again, in the encoding `encoding` names ("" for the one the file
    // shows), into a new main window where the old one stood; a failure is reported and leaves
    // the old window as it was.
    void ReloadSource(const std::string& encoding);
    // Another source, read as LoadSource reads it, into a new main window where the old one
    // stood; one that cannot be read is reported and leaves the old window as it was. The
    // window has asked about its changes first.
    void OpenAnother(const QString& path);

    MainWindow* CurrentMainWindow() const;
    AppState& State() { return m_state; }
    const PieceStore& Store() const { return *m_store; }

    void ShowMergeWindow();
    MergeWindow* CurrentMergeWindow() const;
    // The merge window's ends: the merged file opens in the main window, or the main window
    // comes back empty; either stands where the merge window stood.
    void MergeDone(const MergeResult& result, const QPoint& where);
    void MergeCancelled(const QPoint& where);
    // A double-click on the merge window's hint: the choice of a folder or a file again.
    void StartOverFromMerge();
    void MergeWindowClosed(MergeWindow* window);
    void OpenReplaceDialog();
    // Closes every window; the program ends.
    void CloseAll();
    void MainWindowClosed(MainWindow* window);

  private:
    MainWindow* NewMainWindow();
    void DiscardMainWindow();

    Platform& m_platform;
    AppState m_state;
    std::unique_ptr<PieceStore> m_store;
    void DiscardMergeWindow();
    QPointer<MainWindow> m_mainWindow;
    QPointer<MergeWindow> m_mergeWindow;
    bool m_discarding = false;
};

}  // namespace dravik
