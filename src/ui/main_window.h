// The main window: the source view, the name and marker boxes, the output types, the build
// button and the status line.
#pragma once

#include <Qsci/qscidocument.h>

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/article_count.h"
#include "builder/build_types.h"
#include "ui/replace_target.h"
#include "ui/status_line.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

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
class MarkerSuggestion;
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
    // Another source in place of this one: Ctrl+O (the file dialog), a file dropped on the
    // window, an entry of the recent files. While marking only; in review "Назад" comes first.
    void OpenClicked();
    void OpenFile(const QString& path);
    // Whether another source may take this one's place: true when the view holds no change that
    // no file has, or the user lets such changes go.
    bool MayLeaveSource();
    bool InReview() const;
    // The window at `where`, moved and where it must shrunk to lie on the screen there.
    void MoveOnScreen(const QPoint& where);
    QMenu* RecentMenu() const { return m_recentMenu; }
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
    void TextReplaced(bool changed) override;
    Progress& StatusOfWalk() override { return *this; }
    void ReportFailure(const QString& what, const std::exception& e) override;

    int Twips(int twips) const;
    std::array<BoxEdit*, 3> Boxes() const;
    void Build();
    void Load();
    void StartBuildClicked();
    // "Пометы: сохранить шаблон таблицы...": the template of the labels of the last Unicode
    // build, into a file the save dialog chooses.
    void SaveLabelTemplate();
    void SaveClicked();
    // The window is left in review without the save: the files as the build wrote them, the
    // Bible program's index in its first form put under its name. False, told to the user,
    // when that write fails: the window then stays in review.
    bool LeaveReview();
    void ApplyReview(const BuildResult& result);
    // The review of a build that found no article and wrote nothing: the report was shown, and
    // only "Назад" is offered; the view stays as it was, read-only.
    void ApplyNoArticles(const BuildResult& result);
    // The view or a piece holds a change that no save has written.
    bool UnsavedChanges() const;
    // Whether the program may end now: without unsaved changes at once, else as the user answers.
    bool MayLeave();
    // A Unicode build's output as cards, the first view of its review; its text a switch away.
    void ShowReviewCards(const std::filesystem::path& folder, const std::string& outFile);
    // "Текст": the review as text (on) or as cards (off).
    void SwitchText(bool text);
    // The build's request as the boxes, the type list and the pieces stand.
    BuildRequest Request() const;
    // The article count while marking: made and wired by Build.
    void StartLiveCount();
    // "Подобрать признаки": its button, its popup-menu item and its search, made by Build.
    void StartSuggestion();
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
    // The status line says what a marker box took (`what`: the box's name).
    void NoteTaken(const QString& what, const std::string& taken);
    // The marking of the source's last build, as the settings keep it by the file's path.
    void RestoreMarking();
    void RememberMarking();
    QString SourcePath() const;
    void FillRecentMenu();
    // Each piece entry's tooltip: the first and the last heading the count found in it.
    void ShowPieceHeadings(const ArticleCount& count);
    void CountClicked();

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
    QPushButton* m_suggestButton;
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
    QAction* m_openAction;
    QMenu* m_recentMenu;
    QMenu* m_encodingMenu;
    std::unique_ptr<SourceViewText> m_viewText;  // the source view as the replace engine sees it

    Application& m_app;
    AppState& m_state;
    const PieceStore& m_store;
    Platform& m_platform;
    WindowGeometry* m_geometry = nullptr;
    ReplaceDialog* m_replaceDialog = nullptr;
    // The output chosen in the type list while marking (its entry is read from the list and put
    // into it only at the list and the settings).
    OutputId m_output = OutputId::ExactOutput(BibleDictionary);
    // The build under review, for its save (the result without its view text).
    BuildRequest m_buildRequest;
    BuildResult m_buildResult;
    // The labels the check of the last Unicode build counted, until the next build or load.
    std::optional<LabelTemplate> m_labelTemplate;
    LiveCount* m_liveCount = nullptr;
    MarkerSuggestion* m_suggestion = nullptr;
    // While in review: the window as the build found it, and what the build did to the disk.
    struct Marking {
        // The view's text with its undo history, set aside while the review shows the output.
        std::optional<QsciDocument> view;
        bool changed = false;  // m_changed
        size_t selStart = 0;
        int16_t curPiece = 1;
        std::array<std::string, 3> boxes;
        OutputId output = OutputId::ExactOutput(BibleDictionary);
        bool pieceListShown = false;
        QString title;
    };
    Marking m_marking;
    // A piece file, or the view through a command that gives it a whole new text (a replace,
    // the tag removal), holds a change since the load (while marking) or since the build (in
    // review) that no save has written. Edits of the view itself are its own (Edited).
    bool m_changed = false;
    // Marking the source, or reviewing a build (the build button then saves it).
    enum class Mode { Marking, Review };
    Mode m_mode = Mode::Marking;
    BuildUndo m_undo;
    bool m_unicodeReview = false;  // the review shows a Unicode output, read-only
    double m_progress = 1;
    bool m_convertedAtLoad = false;        // the source was converted from another encoding
    std::vector<std::string> m_loadCheck;  // what the load tells a build's check (LoadCheckLines)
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
