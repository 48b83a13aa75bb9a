#include "ui/live_count.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QStringList>
#include <algorithm>
#include <system_error>

#include "text/codepage.h"
#include "ui/unicode_outputs.h"
#include "ui/window_chrome.h"
#include "workspace/file_store.h"
#include "workspace/status_text.h"

namespace dravik {
namespace {

const QColor kWarningColor(160, 0, 0);  // the label's ground when the count found nothing
constexpr int kHeadingShown = 24;       // characters of a heading on the strip

QString Heading(const std::string& cp1251, int room) {
    QString h = QString::fromStdString(Cp1251ToUtf8(cp1251)).simplified();
    if (h.isEmpty()) return "(пусто)";
    if (room > 0 && h.size() > room) h = h.left(room - 1) + "…";
    return h;
}

// "Статей: N · a · b · c" and the troubles found. Short for the strip: the headings cut to
// kHeadingShown characters and the troubles in a word each; else whole, one item a line.
QString Compose(const ArticleCount& c, bool strip) {
    if (!c.error.empty()) return "Статьи не сосчитаны: " + QString::fromStdString(c.error);
    QStringList parts;
    if (c.articles == 0) {
        parts << "Статей не найдено";
    } else {
        parts << "Статей: " + QString::number(c.articles);
        for (const std::string& h : c.firstHeadings) parts << Heading(h, strip ? kHeadingShown : 0);
    }
    const QString longOnes =
        strip ? QString("длинных: ")
              : "заголовков длиннее " + QString::number(kLongHeading) + " знаков: ";
    if (c.longHeadings) parts << longOnes + QString::number(c.longHeadings);
    if (c.emptyHeadings)
        parts << (strip ? "пустых: " : "пустых заголовков: ") + QString::number(c.emptyHeadings);
    if (c.unclosedStarts)
        parts << (strip ? "без конца: " : "начал статей без конца до следующего начала: ") +
                     QString::number(c.unclosedStarts);
    return parts.join(strip ? " · " : "\n");
}

}  // namespace

LiveCount::LiveCount(QWidget* strip, QLabel* statusLine, const PieceStore& store,
                     std::filesystem::path scratchFile,
                     std::function<std::optional<Input>()> gather, QObject* parent)
    : QObject(parent),
      m_strip(strip),
      m_statusLine(statusLine),
      m_label(new QLabel(strip)),
      m_store(store),
      m_scratchFile(std::move(scratchFile)),
      m_gather(std::move(gather)) {
    qRegisterMetaType<ArticleCount>();
    m_label->setObjectName("articleCount");
    Paint(m_label, kTealColor, Qt::white);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setContentsMargins(0, 0, 4, 0);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->installEventFilter(this);
    m_label->hide();
    m_strip->installEventFilter(this);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSettleMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveCount::Start);
}

LiveCount::~LiveCount() {
    m_timer.stop();
    if (m_cancel) m_cancel->store(true);
    if (m_worker.joinable()) m_worker.join();
}

void LiveCount::Changed() {
    CancelRunning();
    if (!m_label->isHidden()) Show("Считаю статьи...", {}, false);
    m_timer.start();
}

void LiveCount::Stop() {
    m_timer.stop();
    CancelRunning();
    m_label->hide();
}

void LiveCount::CancelRunning() {
    ++m_generation;  // the result under way is no longer wanted
    if (m_running && m_cancel) m_cancel->store(true);
}

void LiveCount::Start() {
    if (m_running) return;  // the cancelled count comes back first and starts the next
    std::optional<Input> input = m_gather();
    if (!input) {
        m_label->hide();
        return;
    }
    Show("Считаю статьи...", {}, false);
    if (m_worker.joinable()) m_worker.join();  // done already: its result has come back
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    const unsigned generation = ++m_generation;
    auto work = [this, cancel = m_cancel, in = std::move(*input), generation] {
        try {
            (void)m_store.ScratchPath();  // the piece folder, made as the build makes it
        } catch (const FileError&) {
            // The count then says what cannot be read, or counts without the scratch file.
        }
        ArticleCount count =
            in.output.IsUnicode()
                ? CountUnicodeArticles(in.request, in.unicode, in.viewText, m_store, *cancel, true)
                : CountArticles(in.request, in.viewText, m_store, m_scratchFile, *cancel);
        QMetaObject::invokeMethod(
            this, [this, count = std::move(count), generation] { Finished(count, generation); },
            Qt::QueuedConnection);
    };
    try {
        m_worker = std::thread(std::move(work));
    } catch (const std::system_error&) {
        m_running = false;  // no thread to be had: no count, the build will tell
        m_label->hide();
    }
}

void LiveCount::Finished(const ArticleCount& count, unsigned generation) {
    m_running = false;
    if (generation != m_generation) {
        // Something changed meanwhile; unless the settle timer will start it, count again now.
        if (!m_timer.isActive() && !m_label->isHidden()) Start();
        return;
    }
    Show(Text(count), Details(count), Warning(count));
    emit Counted(count);
}

QString LiveCount::Text(const ArticleCount& count) {
    return Compose(count, true);
}

QString LiveCount::Details(const ArticleCount& count) {
    return Compose(count, false);
}

bool LiveCount::Warning(const ArticleCount& count) {
    return count.articles == 0 || !count.error.empty();
}

void LiveCount::Show(const QString& text, const QString& tip, bool warning) {
    Paint(m_label, warning ? kWarningColor : kTealColor, Qt::white);
    m_shown = text;
    m_label->setToolTip(tip);
    Place();
    m_label->show();
    m_label->raise();
}

void LiveCount::Place() {
    // The room right of the status line's own text, whichever button it names.
    const QFontMetrics fm(m_statusLine->font());
    const int used = std::max(fm.horizontalAdvance(QString::fromStdString(StatusText(1))),
                              fm.horizontalAdvance(QString::fromStdString(StatusText(2)))) +
                     m_statusLine->contentsMargins().left() + 16;
    const int width = std::max(0, m_strip->width() - used);
    m_label->setGeometry(m_strip->width() - width, 0, width, m_strip->height());
    m_label->setText(
        QFontMetrics(m_label->font()).elidedText(m_shown, Qt::ElideRight, std::max(0, width - 8)));
}

bool LiveCount::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_strip && event->type() == QEvent::Resize && !m_label->isHidden()) Place();
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        // Not through to the status line beneath, which would switch the popup button.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit Clicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dravik
