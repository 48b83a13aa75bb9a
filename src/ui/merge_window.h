// The merge window: the files of the chosen folder in merge order, a preview, and the three
// texts the merge needs.
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "merge/merge_files.h"
#include "ui/status_line.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QSizeGrip;
class QStackedWidget;
class QTextEdit;

namespace dravik {

class Application;
class BoxEdit;
class MarkerBox;
class Platform;
class SourceView;
class WindowGeometry;
namespace test {
struct WindowControls;
}

class MergeWindow : public QWidget, public Progress {
    Q_OBJECT
  public:
    MergeWindow(Application& app, AppState& state, Platform& platform);

    void ShowMergeHint();
    void ShowSelectedFile();
    bool PreviewShowsHint() const { return m_hint; }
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

    // Progress: the status line shows the merge.
    void SetStatus(const std::string& text) override;
    void ShowProgress(double fraction) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    friend struct test::WindowControls;  // the tests drive the controls as a user would

    int Twips(int twips) const;
    std::array<BoxEdit*, 3> Boxes() const;
    void Build();
    void Load();
    void OpenHelp(bool reportFailure);
    void LayOutStatusLine();
    void SetEntries(const std::vector<std::string>& entries, int current);
    bool PreviewKey(QKeyEvent* e);

    // The controls, top to bottom, left to right.
    QWidget* m_titleStrip;
    QLabel* m_titleCaption;
    QLabel* m_helpLabel;
    QLabel* m_exitLabel;
    QLineEdit* m_outputNameBox;
    QListWidget* m_fileList;
    MarkerBox* m_nameBox;
    MarkerBox* m_fromTextBox;
    MarkerBox* m_toTextBox;
    QLabel* m_fromTextCaption;
    QLabel* m_toTextCaption;
    QStackedWidget* m_preview;
    QTextEdit* m_richPreview;
    SourceView* m_plainPreview;
    QPushButton* m_cancelButton;
    QPushButton* m_doneButton;
    QWidget* m_statusStrip;
    StatusLine* m_statusLine;
    QCheckBox* m_contentsCheck;
    QMenu* m_popupMenu;
    QAction* m_nameAction;
    QAction* m_fromTextAction;
    QAction* m_toTextAction;
    QAction* m_deleteAction;

    WindowGeometry* m_geometry = nullptr;
    QSizeGrip* m_sizeGrip = nullptr;

    Application& m_app;
    AppState& m_state;
    Platform& m_platform;
    bool m_hint = true;
    double m_rowHeight = 16;
};

}  // namespace dravik
