// The main window: the source view, the name and marker boxes, the output types, the build
// button and the status line.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/load_source.h"
#include "app/piece_store.h"
#include "app/state.h"
#include "builder/build_types.h"
#include "ui/replace_target.h"
#include "ui/status_line.h"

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
class CardView;
class MarkingCards;
class MarkerBox;
class LiveCount;
class Platform;
class SourceView;
class SourceViewText;
class WindowGeometry;
class ReplaceDialog;
namespace test {
struct WindowControls;
}

inline const char* const kBuildCaption = "&Создать словарь!";
inline const char* const kSaveCaption = "&Сохранить и выйти";
inline const char* const kBackCaption = "&Назад";

class MainWindow : public QWidget, public BuildProgress, private ReplaceTarget {
    Q_OBJECT
  public:
    MainWindow(Application& app, AppState& state, const PieceStore& store, Platform& platform);
    ~MainWindow() override;

    // The window half of loading a source.
    void ApplyLoaded(const LoadedSource& loaded);

    // The window's commands, as the keys, menus and buttons run them.
    void TakeStartMarker();
    void TakeEndMarker();
    void TakeName();
    void MakeBibleLink();
    void DeleteSelection();
    void ClickBuildButton();
    // Review is left for marking again: the build is taken back ("Назад", Esc).
    void BackToMarking();
    void RemoveTagsClicked();
    void SwitchToPiece(int row);
    void ClickStatusLine();
    void OpenHelp(bool reportFailure);
    bool PopupAllowed(int button) const;
    // The replace dialog, made at its first opening; it lives as long as this window.
    void OpenReplaceDialog();
    ReplaceDialog* CurrentReplaceDialog() const { return m_replaceDialog; }

    // BuildProgress: the status line shows the build as it goes; the replace dialog's walk over
    // the pieces too.
    void SetStatus(const std::string& text) override;
    void ShowProgress(double fraction) override;
    std::string TimeOfDay() override;
    void Busy(bool busy) override;
    bool OverwriteChangedSource(const std::filesystem::path& path) override;

    const std::string& OutFile() const { return m_buildResult.outFile; }
    std::vector<std::string> PieceEntries() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend struct test::WindowControls;  // the tests drive the controls as a user would

    // ReplaceTarget: what the replace dialog asks of this window.
    ReplaceView& TextView() override;
    PieceWalk Pieces() override;
    void TextReplaced() override;
    Progress& StatusOfWalk() override { return *this; }
    void ReportFailure(const QString& what, const std::exception& e) override;

    int Twips(int twips) const;
    std::array<BoxEdit*, 3> Boxes() const;
    void Build();
    void Load();
    void StartBuildClicked();
    void SaveClicked();
    void ApplyReview(const BuildResult& result);
    // A Unicode build's output as cards, the first view of its review; its text a switch away.
    void ShowReviewCards(const std::filesystem::path& folder, const std::string& outFile);
    // "Текст": the review as text (on) or as cards (off).
    void SwitchText(bool text);
    // The build's request as the boxes, the type list and the pieces stand.
    BuildRequest Request() const;
    // The article count while marking: made and wired by Build.
    void StartLiveCount();
    void CheckToggled(bool checked);
    void BoxChanged();
    // The key handlers of the source view; true when the key is used up.
    bool KeyDown(QKeyEvent* event);
    bool KeyPress(QKeyEvent* event);
    void ShowPopup(int button);
    std::string ViewText();
    // A write of a piece the store's threads could not make, told to the user.
    void ShowWriteFailure();
    // Waits for the piece files handed over; a write that still fails is told with `what`.
    bool PiecesWritten(const QString& what);
    // The build's kept copies are removed on the store's threads (the save, "X").
    void DropUndoBehind();
    // The piece list selects the entry of the piece in the view.
    void ShowPieceEntry();

    // The controls, top to bottom.
    QWidget* m_titleStrip;
    QLabel* m_titleCaption;
    QLabel* m_helpLabel;
    QLabel* m_exitLabel;
    QLabel* m_nameCaption;
    BoxEdit* m_nameBox;
    MarkerBox* m_startMarkerBox;
    MarkerBox* m_endMarkerBox;
    QLabel* m_markerHint;
    QCheckBox* m_newLineCheck;
    SourceView* m_sourceView;
    QListWidget* m_pieceList;
    QLabel* m_outputTypeCaption;
    QComboBox* m_outputTypeList;
    QPushButton* m_removeTagsButton;
    QPushButton* m_buildButton;
    QPushButton* m_backButton;
    CardView* m_cardView;
    MarkingCards* m_markingCards;  // while marking: the first cards the count found
    QPushButton* m_textSwitch;     // review: "Текст" shows the output as text, not as cards
    QWidget* m_statusStrip;
    StatusLine* m_statusLine;
    QMenu* m_popupMenu;
    QAction* m_startMarkerAction;
    QAction* m_endMarkerAction;
    QAction* m_nameAction;
    QAction* m_bibleLinkAction;
    QAction* m_deleteAction;
    QAction* m_replaceAction;
    std::unique_ptr<SourceViewText> m_viewText;  // the source view as the replace engine sees it

    Application& m_app;
    AppState& m_state;
    const PieceStore& m_store;
    Platform& m_platform;
    WindowGeometry* m_geometry = nullptr;
    ReplaceDialog* m_replaceDialog = nullptr;
    // The build under review, for its save (the result without its view text).
    BuildRequest m_buildRequest;
    BuildResult m_buildResult;
    LiveCount* m_liveCount = nullptr;
    // While in review: the window as the build found it, and what the build did to the disk.
    struct Marking {
        std::string view;
        size_t selStart = 0;
        int16_t curPiece = 1;
        std::array<std::string, 3> boxes;
        int typeIndex = 0;
        bool pieceListShown = false;
        QString title;
    };
    Marking m_marking;
    BuildUndo m_undo;
    bool m_unicodeReview = false;  // the review shows a Unicode output, read-only
    double m_progress = 1;
    bool m_convertedAtLoad = false;  // the source was converted from another encoding
    // The piece the last switch put into the view: the view's revision just after and the
    // bytes it was given. While the view has the same revision and the file the same bytes, the
    // next switch does not write it again.
    struct ShownPiece {
        int piece = 0;  // none
        uint64_t revision = 0;
        std::string text;
    };
    ShownPiece m_shownPiece;
};

}  // namespace dravik
