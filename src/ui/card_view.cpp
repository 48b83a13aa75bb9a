/*
 * Shows the entries of a finished dictionary as cards, a page at a time, with a search box, paging
 * buttons and, for one layout, a list of headings. SetDeck takes the deck; ShowFrom builds one
 * page of cards and has RenderCards write them into the browser's document. Two kinds of names tie
 * the page to the view: "entry:N" marks where the Nth card of the page begins, and "card:N" is a
 * link whose target is at N in m_links. Both hold only until the next page is drawn. A search, a
 * clicked heading and a followed link all end in ShowFound, which draws the page, marks the entry
 * and scrolls to it. MarkingCards draws its few cards through the same RenderCards.
 */
#include "ui/card_view.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "workspace/file_store.h"

#include "builder/output_types.h"

namespace dravik {
namespace {

constexpr int kPictureWidth = 240;  // pixels: a larger picture is shown smaller
const QColor kLinkColor(0, 70, 170);
const QColor kHeadingColor(0, 90, 90);

// The length is passed along, so a NUL inside the text does not cut it short.
QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The flags add up, but subscript and superscript share one property: a run with both comes out as
// superscript.
QTextCharFormat RunFormat(const CardRun& run, QTextCharFormat f) {
    if (run.format & kRunBold) f.setFontWeight(QFont::Bold);
    if (run.format & kRunItalic) f.setFontItalic(true);
    if (run.format & kRunUnderline) f.setFontUnderline(true);
    if (run.format & kRunSub) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (run.format & kRunSup) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    return f;
}

// The runs of one block at the cursor; the first run named `anchor` when it is given.
void PutRuns(QTextCursor& c, const CardBlock& block, const std::filesystem::path& folder,
             std::vector<std::string>& links, const QString& anchor = {}) {
    QTextDocument* doc = c.document();
    for (const CardRun& run : block.runs) {
        // Each run starts from an empty format, so that the colour and underline of a link do not
        // run on into the text after it.
        QTextCharFormat f = RunFormat(run, QTextCharFormat());
        // The address tells the first run from a later one with the same content. The name goes on
        // this run alone, as ShowFound looks only at the start of a block.
        if (!anchor.isEmpty() && &run == &block.runs.front()) f.setAnchorNames({anchor});
        if (!run.picture.empty()) {
            const std::filesystem::path file = folder / std::filesystem::u8path(run.picture);
            const QString name = QString::fromStdString(file.string());
            QImage image(name);
            // A picture that is absent or cannot be read leaves its name in grey brackets, so the
            // card still shows that one belongs there.
            if (image.isNull()) {
                f.setForeground(Qt::darkGray);
                c.insertText("[" + Q(run.picture) + "]", f);
                continue;
            }
            // The height follows in proportion: 480 by 300 becomes 240 by 150. Smaller pictures
            // are not enlarged.
            if (image.width() > kPictureWidth) image = image.scaledToWidth(kPictureWidth);
            // Stored under the same URL the image format names below, so that the document draws
            // this scaled image and need not load the file itself.
            doc->addResource(QTextDocument::ImageResource, QUrl::fromLocalFile(name), image);
            QTextImageFormat picture;
            picture.setName(QUrl::fromLocalFile(name).toString());
            picture.setWidth(image.width());
            picture.setHeight(image.height());
            c.insertImage(picture);
            continue;
        }
        if (!run.link.empty()) {
            f.setAnchor(true);
            // The number is the target's index in `links`, taken before it is appended: the third
            // link of a page is "card:2". FollowLink reads it back, so the append below must stay
            // paired with this line.
            f.setAnchorHref("card:" + QString::number(links.size()));
            f.setForeground(kLinkColor);
            f.setFontUnderline(true);
            links.push_back(run.link);
        }
        c.insertText(Q(run.text), f);
    }
}

QTextBlockFormat BlockFormat(const CardBlock& block) {
    QTextBlockFormat b;
    b.setIndent(block.indent);
    // The rule is a property of the block, drawn by Qt across the full width; it takes no
    // character of the text.
    if (block.rule)
        b.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                      QTextLength(QTextLength::PercentageLength, 100));
    return b;
}

QTextCharFormat HeadingFormat(const QTextDocument& doc) {
    QTextCharFormat h;
    h.setFontWeight(QFont::Bold);
    h.setForeground(kHeadingColor);
    // In proportion to the document's font: 12 points give a heading of 15.
    h.setFontPointSize(doc.defaultFont().pointSizeF() * 1.25);
    return h;
}

}  // namespace

// The headings of a deck for the list beside a Bible program's .htm: asked for only as the list
// shows them.
class HeadingModel : public QAbstractListModel {
  public:
    explicit HeadingModel(QObject* parent) : QAbstractListModel(parent) {}
    // The reset makes the list drop its rows and ask for the count again. Null empties the list,
    // which is how the view takes a deck away before replacing it.
    void SetDeck(const CardDeck* deck) {
        beginResetModel();
        m_deck = deck;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        // A list has no rows below a row, so a valid parent has none.
        return parent.isValid() || !m_deck ? 0 : static_cast<int>(m_deck->Size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Other roles get an empty value, so the deck is asked for a heading only when its text is
        // to be drawn.
        if (role != Qt::DisplayRole || !m_deck || !index.isValid()) return {};
        return Q(m_deck->Heading(static_cast<size_t>(index.row())));
    }

  private:
    // Not owned: it points at the view's deck, which must not be replaced while it is set here.
    const CardDeck* m_deck = nullptr;
};

// Replaces the whole document and the whole list of links. The "entry:" numbers count from 0
// within `cards`, not within the deck, so a caller showing a later page must subtract where the
// page begins.
void RenderCards(QTextDocument& doc, std::span<const Card> cards, CardLayout layout,
                 const std::filesystem::path& folder, std::vector<std::string>& links) {
    doc.clear();
    // Emptied together with the document: the links are numbered by their place in this list, and
    // leftovers would shift the numbers.
    links.clear();
    doc.setIndentWidth(24);
    QTextCursor c(&doc);
    if (layout == CardLayout::TwoColumns) {
        // Without cards there is no row to make a table of, and the document stays empty.
        if (cards.empty()) return;
        QTextTableFormat table;
        table.setCellPadding(4);
        table.setCellSpacing(0);
        table.setBorder(1);
        table.setBorderBrush(Qt::lightGray);
        table.setBorderCollapse(true);
        table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 30),
                                         QTextLength(QTextLength::PercentageLength, 70)});
        // One row a card: the heading in the narrow left column, the article in the right one.
        QTextTable* t = c.insertTable(static_cast<int>(cards.size()), 2, table);
        QTextCharFormat heading;
        heading.setFontWeight(QFont::Bold);
        for (size_t i = 0; i < cards.size(); ++i) {
            const int row = static_cast<int>(i);
            QTextCursor h = t->cellAt(row, 0).firstCursorPosition();
            QTextCharFormat named = heading;
            named.setAnchorNames({"entry:" + QString::number(i)});
            h.insertText(Q(cards[i].heading), named);
            QTextCursor b = t->cellAt(row, 1).firstCursorPosition();
            for (size_t k = 0; k < cards[i].blocks.size(); ++k) {
                // A cell already holds one empty block, which takes the card's first block;
                // inserting one for it too would leave a blank line on top.
                if (k > 0) b.insertBlock(BlockFormat(cards[i].blocks[k]));
                PutRuns(b, cards[i].blocks[k], folder, links);
            }
        }
        return;
    }
    if (layout == CardLayout::HeadingList) {
        // The .htm read on from the article: its text only, the headings being in the list.
        bool firstBlock = true;
        for (size_t i = 0; i < cards.size(); ++i) {
            for (size_t k = 0; k < cards[i].blocks.size(); ++k) {
                const CardBlock& block = cards[i].blocks[k];
                // True just once, for the first block of the page: the cleared document already
                // has an empty block, which is reshaped. Later blocks are inserted, with an empty
                // character format so that the look of the run before does not carry over.
                if (!std::exchange(firstBlock, false))
                    c.insertBlock(BlockFormat(block), QTextCharFormat());
                else
                    c.setBlockFormat(BlockFormat(block));
                // No heading is written in this layout, so the first block of the card carries the
                // entry's name in its place.
                PutRuns(c, block, folder, links,
                        k == 0 ? "entry:" + QString::number(i) : QString());
            }
        }
        return;
    }
    // The remaining layout: each heading on a line of its own, its article below.
    const QTextCharFormat heading = HeadingFormat(doc);
    for (size_t i = 0; i < cards.size(); ++i) {
        QTextBlockFormat top;
        // The gap sets a card off from the one before; the first card has none and begins at the
        // top.
        top.setTopMargin(i == 0 ? 0 : 14);
        top.setBottomMargin(2);
        if (i == 0)
            c.setBlockFormat(top);
        else
            c.insertBlock(top);
        QTextCharFormat named = heading;
        named.setAnchorNames({"entry:" + QString::number(i)});
        c.insertText(Q(cards[i].heading), named);
        for (const CardBlock& block : cards[i].blocks) {
            // The empty character format ends the bold and the colour of the heading, which a new
            // block would otherwise take over.
            c.insertBlock(BlockFormat(block), QTextCharFormat());
            PutRuns(c, block, folder, links);
        }
    }
}

// Throws std::invalid_argument for an output that has no cards, so a caller needs another way to
// show that one.
CardDeck OpenReviewCards(OutputId output, const std::filesystem::path& folder,
                         const std::string& outFile) {
    // Comes first, since Row() is used below as a row of the Unicode outputs.
    if (!output.IsUnicode()) throw std::invalid_argument("no cards for this output");
    const UnicodeOutputForm& form = UnicodeOutputAt(output.Row());
    // An MDict dictionary is not read back into cards yet: its review stays the text of its
    // articles (read as a table, its .mdx would give cards of compressed bytes).
    if (form.mdict) throw std::invalid_argument("no cards of an MDict dictionary yet");
    // Nor has an output of its own writer a reader of its entries yet, but StarDict's and the
    // text files' (those that may replace the source: the table, CSV and DSL): the others are
    // shown as text.
    if (form.writer && !form.stardict && !form.replacesSource)
        throw std::invalid_argument("no cards for this output");
    // An output of HTML articles of another format opens as StarDict does: a deck of its file's
    // entries, each shown by HtmlCard.
    return CardDeck::Open(folder / std::filesystem::u8path(outFile), form.output, form.stardict);
}

// The text of the view is enough for the other types; a Bible dictionary also needs its .htm,
// sought beside `outFile` under the same name: "kjv.idx" leads to "kjv.htm".
CardDeck ExactReviewCards(int outputType, const std::string& viewText,
                          const std::filesystem::path& folder, const std::string& outFile) {
    if (outputType != BibleDictionary) return CardDeck::FromExactText(outputType, viewText);
    const std::filesystem::path idx = folder / std::filesystem::u8path(outFile);
    std::filesystem::path htm = idx;
    htm.replace_extension(".htm");
    return CardDeck::FromBibleFile(viewText, htm);
}

// The widgets and the model are children of the view, which deletes them. The deck is still empty
// of content here: SetDeck brings it and decides whether the list of headings is seen.
CardView::CardView(QWidget* parent)
    : QWidget(parent),
      m_search(new QLineEdit(this)),
      m_back(new QPushButton("<", this)),
      m_on(new QPushButton(">", this)),
      m_caption(new QLabel(this)),
      m_browser(new QTextBrowser(this)),
      m_headings(new QListView(this)),
      m_headingModel(new HeadingModel(this)) {
    m_headings->setObjectName("cardHeadings");
    m_headings->setModel(m_headingModel);
    m_headings->setUniformItemSizes(true);  // a list of any length is drawn at once
    m_headings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_headings->setMaximumWidth(220);
    m_headings->hide();
    connect(m_headings, &QListView::clicked, this,
            [this](const QModelIndex& i) { ShowFound(static_cast<size_t>(i.row())); });
    setObjectName("cardView");
    m_search->setObjectName("cardSearch");
    m_search->setPlaceholderText("Найти заголовок");
    m_search->setClearButtonEnabled(true);
    m_back->setToolTip("Предыдущие статьи");
    m_on->setToolTip("Следующие статьи");
    for (QPushButton* b : {m_back, m_on}) b->setFixedWidth(32);
    m_browser->setObjectName("cardBrowser");
    // The browser must not follow links itself: it would try to load "card:0" as a document in
    // place of the page. The click arrives as anchorClicked and goes to FollowLink.
    m_browser->setOpenLinks(false);
    m_browser->setReadOnly(true);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_search, 1);
    top->addWidget(m_back);
    top->addWidget(m_caption);
    top->addWidget(m_on);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_headings);
    row->addWidget(m_browser, 1);
    layout->addLayout(row, 1);
    connect(m_search, &QLineEdit::textChanged, this, &CardView::Search);
    // Enter searches for the same text again, for which textChanged gives no signal: it brings
    // back an entry the user has paged away from.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { Search(m_search->text()); });
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CardView::FollowLink);
    // The positions are unsigned, so going back from less than a page in must stop at 0 rather
    // than wrap round to a huge number.
    connect(m_back, &QPushButton::clicked, this,
            [this] { ShowFrom(m_first >= kPage ? m_first - kPage : 0); });
    connect(m_on, &QPushButton::clicked, this, [this] {
        if (m_first + kPage < m_deck.Size()) ShowFrom(m_first + kPage);
    });
}

void CardView::SetDeck(CardDeck deck) {
    // The list lets go of the old deck before it is overwritten and takes the new one after, so it
    // does not ask for rows while the deck changes.
    m_headingModel->SetDeck(nullptr);
    m_deck = std::move(deck);
    m_headingModel->SetDeck(&m_deck);
    m_headings->setVisible(m_deck.Layout() == CardLayout::HeadingList);
    m_search->blockSignals(true);
    m_search->clear();
    m_search->blockSignals(false);
    ShowFrom(0);
}

void CardView::ShowFrom(size_t first) {
    const size_t size = m_deck.Size();
    // Near the end the page is moved back so that it stays full: with pages of 20 and 45 entries,
    // a start of 40 becomes 25 and the caption reads 26 to 45. A deck smaller than a page starts
    // at 0.
    if (first + kPage > size) first = size > kPage ? size - kPage : 0;
    m_first = first;
    std::vector<Card> cards;
    const size_t end = std::min(size, first + kPage);
    cards.reserve(end - first);
    // Only the cards of this page are read from the deck, so the cost does not grow with the size
    // of the dictionary.
    for (size_t i = first; i < end; ++i) cards.push_back(m_deck.At(i));
    // The marks hold cursors into the old page, so they go before its text is replaced.
    m_browser->setExtraSelections({});
    RenderCards(*m_browser->document(), cards, m_deck.Layout(), m_deck.Folder(), m_links);
    m_browser->moveCursor(QTextCursor::Start);
    m_caption->setText(
        size == 0
            ? QString("нет статей")
            : QString("%1–%2 из %3").arg(first + 1).arg(end).arg(static_cast<qulonglong>(size)));
    // After the shift above, `first` and `end` show exactly whether entries remain on either side.
    m_back->setEnabled(first > 0);
    m_on->setEnabled(end < size);
}

void CardView::ShowFound(size_t entry) {
    // Must run first: it sets m_first, from which the entry's number on the page is counted. Entry
    // 43 on a page that begins at 25 is "entry:18".
    ShowFrom(entry);
    // The page may begin before the entry (near the end): it is scrolled to and marked.
    const QString name = "entry:" + QString::number(entry - m_first);
    QTextDocument* doc = m_browser->document();
    // The walk also passes through the blocks inside table cells, so one search serves all
    // layouts. The name sits on the first run of its block, so the first fragment is enough to
    // test.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlock::iterator first = b.begin();
        if (first.atEnd() || !first.fragment().charFormat().anchorNames().contains(name)) continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(b);
        // The mark covers the block from start to end: the heading, or the first block of the
        // article where headings stand in the list.
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        mark.format.setBackground(QColor(255, 240, 160));
        m_browser->setExtraSelections({mark});
        break;
    }
    m_browser->scrollToAnchor(name);
    // Asks whether the list is shown within this view, which holds even while the view itself is
    // not on the screen yet.
    if (m_headings->isVisibleTo(this))
        m_headings->setCurrentIndex(m_headingModel->index(static_cast<int>(entry)));
}

// Reads back what ShowFound has marked. With the list of headings that is the article's first
// block, not its heading; without a mark it is empty.
QString CardView::MarkedHeading() const {
    const QList<QTextEdit::ExtraSelection> marks = m_browser->extraSelections();
    return marks.isEmpty() ? QString() : marks.front().cursor.selectedText();
}

void CardView::Search(const QString& text) {
    QPalette p = m_search->palette();
    // Starts from the view's own colour, so that the red of an earlier miss goes away on a hit or
    // an emptied box.
    p.setColor(QPalette::Base, palette().color(QPalette::Base));
    // Blanks alone are no search: the page stays where it is.
    if (text.trimmed().isEmpty()) {
        m_search->setPalette(p);
        return;
    }
    const auto found = m_deck.Find(text.toStdString());
    if (found) ShowFound(*found);
    // A miss only colours the box; the page and its mark stay as they were.
    if (!found) p.setColor(QPalette::Base, QColor(255, 220, 220));
    m_search->setPalette(p);
}

void CardView::FollowLink(const QUrl& url) {
    const QString s = url.toString();
    // Other links, such as a web address in an article, are ignored.
    if (!s.startsWith("card:")) return;
    bool ok = false;
    const qulonglong n = s.mid(5).toULongLong(&ok);
    // A number that cannot be read or lies beyond the page's links is dropped before it is used as
    // an index.
    if (!ok || n >= m_links.size()) return;
    // Found as a typed heading is: the box says so when the dictionary has none.
    const std::string target = m_links[n];
    // Setting the text the box already has gives no textChanged, so the search is called directly;
    // otherwise setText sets it off.
    if (m_search->text() == Q(target))
        Search(Q(target));
    else
        m_search->setText(Q(target));
}

// Starts hidden and stays so until ShowCount has cards to show.
MarkingCards::MarkingCards(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("markingCards");
    setReadOnly(true);
    setOpenLinks(false);
    setToolTip("Первые статьи такими, какими их покажет словарь");
    hide();
}

void MarkingCards::ShowCount(const ArticleCount& count) {
    // A count without cards hides the box, so that the cards of an earlier count do not remain on
    // view.
    if (count.firstCards.empty()) {
        hide();
        return;
    }
    // RenderCards needs a place for the link targets; here they are dropped on return, as the
    // cards are only looked at.
    std::vector<std::string> links;
    RenderCards(*document(), count.firstCards, count.cardLayout, {}, links);
    moveCursor(QTextCursor::Start);  // the first card at the top, not where the last count was
    show();
}

}  // namespace dravik
