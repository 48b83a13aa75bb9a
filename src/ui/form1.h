// The main window: the source view, the name and marker boxes, the output types, the build
// button and the status line.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "app/load_source.h"
#include "app/piece_store.h"
#include "app/state.h"
#include "builder/build_types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QAction;

namespace dravik {

class Application;
class BoxEdit;
class Platform;
class SourceView;
class Form3;

inline const char* const kBuildCaption = "&Создать словарь!";
inline const char* const kSaveCaption = "&Сохранить и выйти";

class Form1 : public QWidget, public BuildProgress {
    Q_OBJECT
  public:
    Form1(Application& app, AppState& state, const PieceStore& store, Platform& platform);

    // The window half of loading a source.
    void ApplyLoaded(const LoadedSource& loaded);

    // The window's commands, as the keys, menus and buttons run them.
    void TakeStartMarker();
    void TakeEndMarker();
    void TakeName();
    void MakeBibleLink();
    void DeleteSelection();
    void ClickBuildButton();
    void RemoveTagsClicked();
    void SwitchToPiece(int row);
    void ClickStatusLine();
    void OpenHelp(bool reportFailure);
    bool PopupAllowed(int button) const;
    // The replace dialog, made at its first opening; it lives as long as this window.
    void OpenReplaceDialog();
    Form3* ReplaceDialog() const { return replaceDialog_; }
    void ReportFailure(const QString& what, const std::exception& e);
    const PieceStore& Store() const { return store_; }
    AppState& State() { return state_; }

    // BuildProgress: the status line shows the build as it goes.
    void SetStatus(const std::string& text) override;
    void ShowProgress(double fraction) override;
    std::string TimeOfDay() override;
    void Busy(bool busy) override;
    bool OverwriteChangedSource(const std::filesystem::path& path) override;

    int Twips(int twips) const;

    // Controls, named as the window's parts are named.
    QWidget* pctTitle;
    QLabel* Label4;
    QLabel* lblHelp;
    QLabel* lblEsc;
    QLabel* Label2;
    std::array<BoxEdit*, 3> txtW;
    QLabel* Label1;
    QCheckBox* Check1;
    SourceView* Txt;
    QListWidget* List1;
    QLabel* Label3;
    QComboBox* Combo1;
    QPushButton* Command2;
    QPushButton* Command1;
    QWidget* statusStrip;
    QLabel* lblStatus;
    QMenu* mnuPopUp;
    QAction* mnuBeg;
    QAction* mnuEnd;
    QAction* mnuTitle;
    QAction* mnuBible;
    QAction* mnuDel;
    QAction* mnuRepl;

    const std::string& OutFile() const { return outFile_; }
    std::vector<std::string> PieceEntries() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Build();
    void Load();
    void StartBuildClicked();
    void SaveClicked();
    void ApplyReview(const BuildResult& result);
    void CheckToggled(bool checked);
    void BoxChanged();
    // The key handlers of the source view; true when the key is used up.
    bool KeyDown(QKeyEvent* event);
    bool KeyPress(QKeyEvent* event);
    void ShowPopup(int button);
    std::string ViewText();

    Application& app_;
    AppState& state_;
    const PieceStore& store_;
    Platform& platform_;
    Form3* replaceDialog_ = nullptr;
    std::string outFile_;
    bool sourceKept_ = false;  // the build renamed the source to its .bak
    double progress_ = 1;
    QElapsedTimer progressPainted_;
};

}  // namespace dravik
