// The merge window: the files of the chosen folder in merge order, a preview, and the three
// texts the merge needs.
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "merge/merge_files.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace dravik {

class Application;
class BoxEdit;
class Platform;
class SourceView;

class Form2 : public QWidget, public MergeProgress {
    Q_OBJECT
  public:
    Form2(Application& app, AppState& state, Platform& platform);

    void ShowMergeHint();
    void ShowSelectedFile();
    bool PreviewShowsHint() const { return hint_; }
    // The preview's selected text as Windows-1251, paragraphs ending in CR LF.
    std::string PreviewSelection() const;
    void ClearPreviewSelection();
    void DeletePreviewSelection();

    void TakeTitle();
    void TakeFromText();
    void TakeToText();
    bool PopupAllowed(int button) const;
    void ClickStatusLine();

    // A dragged list entry dropped at `y` pixels from the list's visible top.
    void DropOnList(int y);
    void DropOnPreview();
    void DropOnBox(int box);
    void AddFile();
    std::vector<std::string> Entries() const;

    void OkClicked();
    void CancelClicked();

    // MergeProgress: the status line shows the merge.
    void SetStatus(const std::string& text) override;
    void ShowProgress(double fraction) override;

    int Twips(int twips) const;

    QWidget* pctTitle;
    QLabel* Label4;
    QLabel* lblHelp;
    QLabel* lblEsc;
    QLineEdit* Text3;
    QListWidget* List1;
    std::array<BoxEdit*, 3> txtW;
    QLabel* Label1;
    QLabel* Label2;
    QStackedWidget* RTB1;
    QTextEdit* richPreview;
    SourceView* plainPreview;
    QPushButton* cmdCancel;
    QPushButton* cmdOK;
    QWidget* statusStrip;
    QLabel* lblStatus;
    QCheckBox* Check1;
    QMenu* mnuPopUp;
    QAction* mnuTitl;
    QAction* mnuBeg;
    QAction* mnuEnd;
    QAction* mnuDel;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Build();
    void Load();
    void OpenHelp(bool reportFailure);
    void LayOutStatusLine();
    void SetEntries(const std::vector<std::string>& entries, int current);
    bool PreviewKey(QKeyEvent* e);

    Application& app_;
    AppState& state_;
    Platform& platform_;
    bool hint_ = true;
    double rowHeight_ = 16;
};

}  // namespace dravik
