// The review of a build as cards: a page of an output's entries laid out as its reader shows
// them (through Qt's rich text), a search box that finds a heading as the reader's index does,
// links that jump to the entry they name, and pages back and on. Only the page on screen is
// ever made into a document, so that a dictionary of any size opens at once.
// Also the small pane that shows, while marking, the first cards the count found.
#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "builder/article_count.h"
#include "builder/cards.h"

class QLabel;
class QListView;
class QLineEdit;
class QPushButton;
class QTextDocument;

namespace dravik {

struct BuildRequest;
class HeadingModel;

// `cards` laid out into `doc` (cleared first). A link's href is "card:N", N its place in
// `links`, which gets the heading it names; pictures are looked for in `folder` and, where a
// file is missing, named in brackets instead.
void RenderCards(QTextDocument& doc, std::span<const Card> cards, CardLayout layout,
                 const std::filesystem::path& folder, std::vector<std::string>& links);

// The cards of the output a build of `output` wrote, `outFile` in `folder` as the build names
// it; throws as CardDeck::Open does, std::invalid_argument for an output that has no cards.
CardDeck OpenReviewCards(OutputId output, const std::filesystem::path& folder,
                         const std::string& outFile);

// The cards of an exact road's review: `viewText` is the view's text (the .idx of the Bible
// program, whose .htm is read beside `outFile` in `folder`). Throws FileError when the .htm
// cannot be read.
CardDeck ExactReviewCards(int outputType, const std::string& viewText,
                          const std::filesystem::path& folder, const std::string& outFile);

class CardView : public QWidget {
    Q_OBJECT
  public:
    explicit CardView(QWidget* parent);

    void SetDeck(CardDeck deck);
    const CardDeck& Deck() const { return m_deck; }
    // The page that begins with entry `first` (the last page when fewer follow).
    void ShowFrom(size_t first);
    size_t First() const { return m_first; }

    QLineEdit* SearchBox() const { return m_search; }
    QTextBrowser* Browser() const { return m_browser; }
    QLabel* PageCaption() const { return m_caption; }
    QListView* HeadingList() const { return m_headings; }

    static constexpr size_t kPage = 50;  // cards on a page

    // The entry's page, scrolled to the entry, its heading marked.
    void ShowFound(size_t entry);
    // The heading marked by the last search or link, if any.
    QString MarkedHeading() const;

  private:
    void Search(const QString& text);
    void FollowLink(const QUrl& url);

    QLineEdit* m_search;
    QPushButton* m_back;
    QPushButton* m_on;
    QLabel* m_caption;
    QTextBrowser* m_browser;
    QListView* m_headings;  // the Bible program's heading list
    HeadingModel* m_headingModel;
    CardDeck m_deck;
    size_t m_first = 0;
    std::vector<std::string> m_links;
};

// While marking: the first articles of the count as cards of the chosen output, so that a wrong
// marker is seen before the build. Hidden while the count has no cards.
class MarkingCards : public QTextBrowser {
    Q_OBJECT
  public:
    explicit MarkingCards(QWidget* parent);
    void ShowCount(const ArticleCount& count);
};

}  // namespace dravik
