// The article count while marking: after each change of the markers, the new-line check, the
// output type or the view's text, and once things have settled for a moment, the articles the
// build would find are counted on a thread of their own and shown on the status strip, to the
// right of the status line. The window's thread only gathers a copy of what is to be counted;
// a change cancels the count under way. The label is a control of its own: its tooltip tells the
// count in full, and a click on it asks for that text.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "builder/article_count.h"
#include "builder/build_types.h"
#include "builder/unicode_road.h"
#include "workspace/piece_store.h"

class QLabel;
class QWidget;

namespace dravik {

class LiveCount : public QObject {
    Q_OBJECT
  public:
    struct Input {
        BuildRequest request;
        std::string viewText;
        // Of a Unicode output counted as its road finds the articles; the cards are its.
        OutputId output = OutputId::ExactOutput(BibleDictionary);
        // Of a Unicode output: what its build is asked, whose reading of the articles the count
        // and the cards follow (a plain text's lines joined or kept, the labels marked).
        UnicodeInputs unicode;
    };
    // `gather` gives what would be built now, or nothing when there is nothing to count (a
    // marker missing, the window in review). The label is made on `strip`, beside `statusLine`.
    LiveCount(QWidget* strip, QLabel* statusLine, const PieceStore& store,
              std::filesystem::path scratchFile, std::function<std::optional<Input>()> gather,
              QObject* parent);
    ~LiveCount() override;

    // Something the count depends on has changed: count again once it settles.
    void Changed();
    // A build starts: the count under way is cancelled and the label hidden.
    void Stop();

    QLabel* Label() const { return m_label; }
    // The label's whole text, before it is cut to its room.
    const QString& ShownText() const { return m_shown; }

    // The label's text for a count (UTF-8), and whether it is a warning.
    static QString Text(const ArticleCount& count);
    static QString Details(const ArticleCount& count);
    static bool Warning(const ArticleCount& count);

    static constexpr int kSettleMs = 150;

  signals:
    // A count has been shown.
    void Counted(const dravik::ArticleCount& count);
    // The label was clicked: the count's whole text is wanted.
    void Clicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Start();
    void Finished(const ArticleCount& count, unsigned generation);
    void Show(const QString& text, const QString& tip, bool warning);
    void Place();
    void CancelRunning();

    QWidget* m_strip;
    QLabel* m_statusLine;
    QLabel* m_label;
    const PieceStore& m_store;
    std::filesystem::path m_scratchFile;
    std::function<std::optional<Input>()> m_gather;
    QTimer m_timer;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_running = false;
    unsigned m_generation = 0;  // the count whose result is still wanted
    QString m_shown;
};

}  // namespace dravik

Q_DECLARE_METATYPE(dravik::ArticleCount)
