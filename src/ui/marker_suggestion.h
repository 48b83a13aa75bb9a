// "Подобрать признаки" in the window: from the article selected in the view, the markers are
// proposed on a thread of their own (the other pieces are read there too) and shown in a menu
// under the button, best first, each with its article count and first headings; one click on
// an entry takes its markers into the boxes.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/build_types.h"
#include "builder/suggest_markers.h"
#include "builder/unicode_road.h"
#include "workspace/piece_store.h"

class QMenu;
class QPushButton;

namespace dravik {

inline const char* const kSuggestCaption = "Подобрать признаки";

class MarkerSuggestion : public QObject {
    Q_OBJECT
  public:
    struct Input {
        std::string viewText;
        size_t selStart = 0, selLength = 0;  // in the view's text
        int pieces = 0;                      // 0: the view holds the whole source
        int curPiece = 1;
        // The build as the window stands, when it can be made: each proposal is then counted
        // as the live count counts it for the chosen output type (else for the first one).
        std::optional<BuildRequest> request;
        // Of a Unicode output: what its build is asked (its markers those of `request`).
        std::optional<UnicodeInputs> unicode;
    };
    // `gather` gives what the view holds now, or nothing when there is nothing to look at (the
    // window in review); `take` puts a start and an end marker into the boxes.
    // `scratchFile` serves the counts of the text outputs (not the live count's own).
    MarkerSuggestion(QPushButton* button, const PieceStore& store,
                     std::filesystem::path scratchFile,
                     std::function<std::optional<Input>()> gather,
                     std::function<void(const std::string&, const std::string&)> take,
                     QObject* parent);
    ~MarkerSuggestion() override;

    // The button's and the popup menu's command.
    void Suggest();
    // The button as the window would have it (off in review); while a search runs it stays off
    // and takes this state at the search's end.
    void SetEnabled(bool enabled);
    QMenu* Menu() const { return m_menu; }
    bool Running() const { return m_running; }

    // A proposal's entry in the menu (markers with \r, \n, \t as in the command line).
    static QString EntryText(const MarkerProposal& proposal);

  signals:
    // The proposals are in the menu, which is shown.
    void Shown();

  private:
    void Finished(std::vector<MarkerProposal> proposals);
    void ShowMessage(const QString& text);
    void Popup();

    QPushButton* m_button;
    QMenu* m_menu;
    const PieceStore& m_store;
    std::filesystem::path m_scratchFile;
    std::function<std::optional<Input>()> m_gather;
    std::function<void(const std::string&, const std::string&)> m_take;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_running = false;
    bool m_enabled = true;
};

}  // namespace dravik
