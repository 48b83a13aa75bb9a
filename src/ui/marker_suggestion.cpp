/*
 * Runs one search for markers at a time. Suggest() takes a snapshot of the view through m_gather
 * on the window's thread and moves it into a worker, which loads the other pieces, asks for
 * proposals and counts their articles. The worker posts its result back as a queued call to
 * Finished(), which fills the menu, and a click there passes the pair to m_take. The worker reads
 * m_store and m_scratchFile through this object, so the destructor must wait for it; m_running,
 * m_enabled and the widgets are touched on the window's thread alone.
 */
#include "ui/marker_suggestion.h"

#include <QMenu>
#include <QPushButton>
#include <exception>
#include <system_error>

#include "builder/article_count.h"
#include "text/codepage.h"
#include "ui/unicode_outputs.h"

namespace dravik {
namespace {

QString FromCp1251(const std::string& text) {
    return QString::fromStdString(Cp1251ToUtf8(text));
}

// Control characters are spelled out so that a menu entry stays on one line: a marker of CR LF
// shows as the four characters \r\n. The bytes are replaced before the conversion from
// Windows-1251.
QString Escaped(const std::string& marker) {
    std::string out;
    for (char c : marker) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return FromCp1251(out);
}

constexpr const char* kHowTo = "Выделите в тексте одну статью целиком: заголовок и текст";

}  // namespace

// `store` is kept by reference and read by the worker, so it must outlive this object. The menu is
// a child of the button and goes with it.
MarkerSuggestion::MarkerSuggestion(QPushButton* button, const PieceStore& store,
                                   std::filesystem::path scratchFile,
                                   std::function<std::optional<Input>()> gather,
                                   std::function<void(const std::string&, const std::string&)> take,
                                   QObject* parent)
    : QObject(parent),
      m_button(button),
      m_menu(new QMenu(button)),
      m_store(store),
      m_scratchFile(std::move(scratchFile)),
      m_gather(std::move(gather)),
      m_take(std::move(take)) {
    m_menu->setObjectName("suggestMenu");
    m_button->setToolTip(kHowTo + QString(", и нажмите: признаки будут предложены по ней"));
    connect(m_button, &QPushButton::clicked, this, &MarkerSuggestion::Suggest);
}

// The flag is raised before the join, so that the wait need not last a whole search. Without the
// join a running std::thread would end the program when destroyed, and the worker would read
// members already gone.
MarkerSuggestion::~MarkerSuggestion() {
    if (m_cancel) m_cancel->store(true);
    if (m_worker.joinable()) m_worker.join();
}

QString MarkerSuggestion::EntryText(const MarkerProposal& p) {
    QStringList headings;
    // Counted in QString units after the conversion: a heading of 32 stays whole, one of 40 is cut
    // to 31 and an ellipsis.
    constexpr int kShown = 32;  // of a heading, so that the menu keeps within the screen
    for (const std::string& h : p.count.firstHeadings) {
        const QString heading = FromCp1251(h);
        headings << (heading.size() > kShown ? heading.left(kShown - 1) + "…" : heading);
    }
    return QString("%1   …   %2   —   статей: %3   (%4)")
        .arg(Escaped(p.startMarker), Escaped(p.endMarker))
        .arg(p.count.articles)
        .arg(headings.join(", "));
}

void MarkerSuggestion::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (!m_running) m_button->setEnabled(enabled);
}

void MarkerSuggestion::Suggest() {
    if (m_running) return;
    std::optional<Input> input = m_gather();
    if (!input) return;
    // An empty selection, or one that ends past the view's text, gets the hint; the substr() calls
    // in the worker rely on this check.
    if (input->selLength == 0 || input->selStart + input->selLength > input->viewText.size()) {
        ShowMessage(kHowTo);
        return;
    }
    if (m_worker.joinable()) m_worker.join();  // done already: its result has come back
    // A new flag for each search, shared with the worker's closure.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    m_button->setEnabled(false);
    auto work = [this, cancel = m_cancel, in = std::move(*input)] {
        std::vector<MarkerProposal> proposals;
        try {
            // The view stands for its piece; the others are read here, off the window's thread.
            std::vector<std::string> loaded;
            // With `pieces` 0 there is still one slot, which takes the view's text. With 3 pieces
            // and the second in view, pieces 1 and 3 are loaded and slot 2 stays empty until the
            // view's text stands in for it.
            const int pieces = std::max(in.pieces, 1);
            for (int k = 1; k <= pieces; ++k)
                loaded.push_back(in.pieces == 0 || k == in.curPiece ? std::string()
                                                                    : m_store.LoadPiece(k));
            SuggestSource source;
            for (int k = 1; k <= pieces; ++k)
                source.pieces.emplace_back(in.pieces == 0 || k == in.curPiece ? in.viewText
                                                                              : loaded[k - 1]);
            source.piece = in.pieces == 0 ? 0 : static_cast<size_t>(in.curPiece - 1);
            const std::string_view view = in.viewText;
            // At most kLeadBefore bytes ahead of the selection, fewer when it begins nearer to the
            // start of the view, so the subtraction cannot go below zero.
            const size_t back = std::min<size_t>(in.selStart, kLeadBefore);
            source.before = view.substr(in.selStart - back, back);
            source.selected = view.substr(in.selStart, in.selLength);
            proposals = SuggestMarkers(source, *cancel);
            if (in.request)
                for (MarkerProposal& p : proposals) {
                    BuildRequest request = *in.request;
                    request.startMarker = p.startMarker;
                    request.endMarker = p.endMarker;
                    ArticleCount count;
                    if (in.unicode) {
                        UnicodeInputs inputs = *in.unicode;
                        inputs.startMarker = p.startMarker;
                        inputs.endMarker = p.endMarker;
                        count = CountUnicodeArticles(request, inputs, in.viewText, m_store, *cancel,
                                                     false);
                    } else {
                        count =
                            CountArticles(request, in.viewText, m_store, m_scratchFile, *cancel);
                    }
                    // A cancelled or failed count leaves the proposal with the count it came with.
                    if (!count.cancelled && count.error.empty()) p.count = std::move(count);
                }
        } catch (const std::exception&) {
            proposals.clear();  // a piece that cannot be read: nothing to propose
        }
        QMetaObject::invokeMethod(
            this, [this, p = std::move(proposals)]() mutable { Finished(std::move(p)); },
            Qt::QueuedConnection);
    };
    try {
        m_worker = std::thread(std::move(work));
    } catch (const std::system_error&) {
        // With no thread started, Finished() will not be called, so the running state is undone
        // here.
        m_running = false;
        m_button->setEnabled(m_enabled);
    }
}

void MarkerSuggestion::Finished(std::vector<MarkerProposal> proposals) {
    m_running = false;
    m_button->setEnabled(m_enabled);
    if (!m_enabled) return;  // the window went on to review meanwhile
    if (proposals.empty()) {
        ShowMessage(QString("Признаки не подобраны. ") + kHowTo);
        return;
    }
    m_menu->clear();
    for (const MarkerProposal& p : proposals) {
        QAction* a = m_menu->addAction(EntryText(p));
        // The markers are copied into the handler, since `proposals` is gone by the time an entry
        // is clicked.
        connect(a, &QAction::triggered, this,
                [this, start = p.startMarker, end = p.endMarker] { m_take(start, end); });
    }
    Popup();
}

void MarkerSuggestion::ShowMessage(const QString& text) {
    m_menu->clear();
    m_menu->addAction(text)->setEnabled(false);
    Popup();
}

void MarkerSuggestion::Popup() {
    // Under the button, its right edge at the button's: the entries are long and the button
    // stands at the window's right.
    const int width = m_menu->sizeHint().width();
    // The width is asked for once the entries are in. A menu 400 wide under a button 100 wide
    // starts 300 to the left of the button's edge.
    m_menu->popup(m_button->mapToGlobal(QPoint(m_button->width() - width, m_button->height())));
    emit Shown();
}

}  // namespace dravik
