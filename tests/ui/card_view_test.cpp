// The review as cards: what the rich text of a page holds, the search, the links, the pages, the
// "Текст" switch of the main window, and the first cards shown while marking.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include "text/compare.h"
#include "ui/box_edit.h"
#include "ui/card_view.h"
#include "ui/live_count.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

constexpr int kTable = 4, kDsl = 6, kStarDict = 7;

// The format of the character at `text`'s first letter in `doc`.
QTextCharFormat FormatAt(const QTextDocument& doc, const QString& text) {
    const QTextCursor found = doc.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor c(found);
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

CardRun TextRun(std::string text, uint8_t format = 0, std::string link = {}) {
    return {std::move(text), format, std::move(link), {}};
}

TEST(RenderCardsTest, AnArticleHoldsItsFormatsIndentsLinksAndPictures) {
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((dir.Path() / "pic.png").string())));
    const Card cards[] = {
        {"дом",
         {{1, {TextRun("сущ.", kRunBold), TextRun(" "), TextRun("м.", kRunItalic)}},
          {2, {TextRun("см. "), TextRun("кров", 0, "кров")}},
          {0, {{{}, 0, {}, "pic.png"}, {{}, 0, {}, "lost.png"}}}}},
        {"кров", {{1, {TextRun("x", kRunSup)}}}},
    };
    QTextDocument doc;
    std::vector<std::string> links;
    RenderCards(doc, cards, CardLayout::Article, dir.Path(), links);
    EXPECT_EQ(doc.toPlainText().toStdString(),
              "дом\nсущ. м.\nсм. кров\n\xEF\xBF\xBC[lost.png]\nкров\nx");
    EXPECT_EQ(FormatAt(doc, "дом").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(doc, "сущ.").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(doc, "м.").fontItalic());
    EXPECT_FALSE(FormatAt(doc, "см.").fontItalic());
    EXPECT_EQ(FormatAt(doc, "x").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(doc.find("сущ.").block().blockFormat().indent(), 1);
    EXPECT_EQ(doc.find("см.").block().blockFormat().indent(), 2);
    const QTextCharFormat link = FormatAt(doc, "кров");
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), "card:0");
    EXPECT_EQ(links, std::vector<std::string>{"кров"});
    // The picture that is there is an image of the document; the lost one is named.
    const QTextBlock pictures = doc.find("[lost.png]").block();
    const QTextCharFormat first = pictures.begin().fragment().charFormat();
    ASSERT_TRUE(first.isImageFormat());
    EXPECT_TRUE(first.toImageFormat().name().endsWith("pic.png"));
    EXPECT_FALSE(
        doc.resource(QTextDocument::ImageResource, QUrl(first.toImageFormat().name())).isNull());
}

TEST(RenderCardsTest, TheTablesAreTwoColumns) {
    const Card cards[] = {{"one", {{0, {TextRun("a")}}}},
                          {"два", {{0, {TextRun("b")}}, {0, {TextRun("c")}}}}};
    QTextDocument doc;
    std::vector<std::string> links;
    RenderCards(doc, cards, CardLayout::TwoColumns, {}, links);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::NextCharacter);
    QTextTable* table = c.currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    auto cell = [&](int r, int k) {
        QTextCursor from = table->cellAt(r, k).firstCursorPosition();
        from.setPosition(table->cellAt(r, k).lastCursorPosition().position(),
                         QTextCursor::KeepAnchor);
        return from.selectedText().replace(QChar::ParagraphSeparator, '\n').toStdString();
    };
    EXPECT_EQ(cell(0, 0), "one");
    EXPECT_EQ(cell(1, 0), "два");
    EXPECT_EQ(cell(1, 1), "b\nc");
    EXPECT_EQ(FormatAt(doc, "два").fontWeight(), QFont::Bold);
}

// A DSL of `n` entries "статья K", each with a link to the next.
CardDeck Entries(int n) {
    std::string dsl = "#NAME \"t\"\r\n\r\n";
    for (int k = 0; k < n; ++k)
        dsl += "статья " + std::to_string(k) + "\r\n\t[m1]см. [ref]статья " +
               std::to_string(k + 1) + "[/ref][/m]\r\n";
    dsl += "Ёж\r\n\t[m1][b]зверь[/b][/m]\r\n";
    return CardDeck::FromText(UnicodeOutput::Dsl, dsl);
}

TEST(CardViewTest, ShowsAPageAtATime) {
    CardView view(nullptr);
    view.SetDeck(Entries(120));
    EXPECT_EQ(view.PageCaption()->text(), "1–50 из 121");
    EXPECT_TRUE(view.Browser()->toPlainText().startsWith("статья 0\nсм. статья 1\nстатья 1"));
    EXPECT_FALSE(view.Browser()->toPlainText().contains("статья 50\n"));
    view.ShowFrom(100);
    EXPECT_EQ(view.First(), 71u);  // the last page is a whole one
    EXPECT_EQ(view.PageCaption()->text(), "72–121 из 121");
}

TEST(CardViewTest, TheSearchFindsAHeadingAsTheReaderDoes) {
    CardView view(nullptr);
    view.SetDeck(Entries(120));
    struct Case {
        const char* typed;
        size_t first;
        const char* marked;
    } cases[] = {
        {"СТАТЬЯ 7", 7, "статья 7"},  // the case of the letters does not count
        {"еж", 71, "Ёж"},             // nor "ё": the last page holds it
        {"статья 10", 10, "статья 10"},
        {"кот", 10, "статья 10"},  // found nowhere: the page stays
    };
    for (const Case& c : cases) {
        view.SearchBox()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(view.First(), c.first) << c.typed;
        EXPECT_EQ(view.MarkedHeading().toStdString(), c.marked) << c.typed;
    }
    EXPECT_TRUE(view.Browser()->toPlainText().startsWith("статья 10\n"));
}

TEST(CardViewTest, ALinkJumpsToTheEntryItNames) {
    CardView view(nullptr);
    view.resize(500, 400);
    view.show();
    view.SetDeck(Entries(120));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    // The link of the first card, clicked where it is drawn.
    const QTextCursor at = view.Browser()->document()->find("см. статья 1");
    ASSERT_FALSE(at.isNull());
    QTextCursor middle(view.Browser()->document());
    middle.setPosition(at.selectionStart() + 7);
    const QPoint point = view.Browser()->cursorRect(middle).center();
    QSignalSpy clicked(view.Browser(), &QTextBrowser::anchorClicked);
    ASSERT_EQ(view.Browser()->anchorAt(point), "card:0") << point.x() << "," << point.y();
    QTest::mouseClick(view.Browser()->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(view.First(), 1u);
    EXPECT_EQ(view.SearchBox()->text(), "статья 1");
}

class CardReviewTest : public WindowTest {
  protected:
    static void Mark(MainWindow* f, int type) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
    }
    static std::string Source() {
        return W(
            "<html><body><p><b>Авва</b> <i>отец</i><br>строка\r\n"
            "<p><b>Ад</b> место\r\n<p><b>Аз</b> я\r\n<p><b>Буки</b> буквы</body></html>");
    }
    static CardView* Cards(MainWindow* f) { return f->findChild<CardView*>("cardView"); }
    static QPushButton* TextSwitch(MainWindow* f) {
        return f->findChild<QPushButton*>("textSwitch");
    }
};

// The Unicode outputs open on their cards, the text a switch away; "Назад" leaves both.
TEST_F(CardReviewTest, AUnicodeReviewOpensOnItsCards) {
    struct Case {
        int type;
        const char* firstPage;
    } cases[] = {
        {kDsl, "Авва\nотец\nстрока\nАд\nместо"},
        {kStarDict, "Авва\nотец\nстрока\nАд\nместо"},
        {kTable, "Авва\nотец\nстрока\nАд\nместо"},  // the cells of a row, one after the other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MainWindow* f = Open(Source());
        f->show();
        Mark(f, c.type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        ASSERT_TRUE(Cards(f)->isVisible());
        EXPECT_FALSE(Ui(f).sourceView->isVisible());
        EXPECT_TRUE(
            Cards(f)->Browser()->toPlainText().trimmed().startsWith(QString::fromUtf8(c.firstPage)))
            << Cards(f)->Browser()->toPlainText().toStdString();
        EXPECT_TRUE(Cards(f)->Browser()->isReadOnly());
        ASSERT_TRUE(TextSwitch(f)->isVisible());
        QTest::mouseClick(TextSwitch(f), Qt::LeftButton);
        EXPECT_TRUE(Ui(f).sourceView->isVisible());
        EXPECT_FALSE(Cards(f)->isVisible());
        EXPECT_NE(Ui(f).sourceView->Text().find(W("Авва")), std::string::npos);
        QTest::mouseClick(TextSwitch(f), Qt::LeftButton);
        EXPECT_TRUE(Cards(f)->isVisible());
        f->BackToMarking();  // "Назад"
        EXPECT_FALSE(Cards(f)->isVisible());
        EXPECT_FALSE(TextSwitch(f)->isVisible());
        EXPECT_TRUE(Ui(f).sourceView->isVisible());
        EXPECT_EQ(Ui(f).sourceView->Text(), Source());
        app.reset();
        Settle();
    }
}

// An MDict dictionary is not read back into cards: its review is the text of its articles, as
// "heading TAB text" lines, never cards of the .mdx's compressed bytes.
TEST_F(CardReviewTest, AnMdictReviewStaysItsArticlesText) {
    MainWindow* f = Open(Source());
    f->show();
    Mark(f, kStarDict + 1);
    ASSERT_EQ(Ui(f).outputTypeList->currentText().toStdString(), "Словарь MDict");
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_TRUE(std::filesystem::exists(dir / "lexicon.mdx"));
    EXPECT_FALSE(Cards(f)->isVisible());
    EXPECT_TRUE(Ui(f).sourceView->isVisible());
    EXPECT_NE(Ui(f).sourceView->Text().find(W("Авва\tотец\\nстрока")), std::string::npos)
        << Ui(f).sourceView->Text();
}

// The exact roads open on their text, where review edits stay possible; their cards are made
// from the view as it stands, and the Bible program's show its headings beside the .htm.
TEST_F(CardReviewTest, AnExactRoadOpensOnItsTextItsCardsASwitchAway) {
    struct Case {
        int type;
        const char* firstCards;
    } cases[] = {
        {0, "Авва отец\nстрока\nАд место"},   // the .htm from the first article on
        {1, "Авва\n <i>отец</i><br>строка"},  // tags and all, until they are removed
        {3, "Авва\nотец\nстрока"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MainWindow* f = Open(Source());
        f->show();
        Mark(f, c.type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        EXPECT_TRUE(Ui(f).sourceView->isVisible());
        EXPECT_FALSE(Ui(f).sourceView->isReadOnly());
        EXPECT_FALSE(Cards(f)->isVisible());
        ASSERT_TRUE(TextSwitch(f)->isVisible());
        EXPECT_TRUE(TextSwitch(f)->isChecked());
        QTest::mouseClick(TextSwitch(f), Qt::LeftButton);
        ASSERT_TRUE(Cards(f)->isVisible());
        EXPECT_FALSE(Ui(f).sourceView->isVisible());
        const QString shown = Cards(f)->Browser()->toPlainText().trimmed();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.firstCards))) << shown.toStdString();
        EXPECT_EQ(Cards(f)->HeadingList()->isVisible(), c.type == 0);
        if (c.type == 0) {
            // A heading clicked in the list: the .htm from its article on, the article marked.
            QListView* list = Cards(f)->HeadingList();
            ASSERT_EQ(list->model()->rowCount(), 4);
            const QRect at = list->visualRect(list->model()->index(2, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
            EXPECT_EQ(Cards(f)->MarkedHeading(), "Аз я");
        }
        if (c.type == 1) {
            // An edit of the view is in the cards at the next switch.
            QTest::mouseClick(TextSwitch(f), Qt::LeftButton);
            const std::string view = Ui(f).sourceView->Text();
            Ui(f).sourceView->SetText(ReplaceAll(view, W("Авва\t"), W("Абба\t"), Compare::Exact));
            QTest::mouseClick(TextSwitch(f), Qt::LeftButton);
            EXPECT_TRUE(Cards(f)->Browser()->toPlainText().contains("Абба"));
        }
        app.reset();
        Settle();
    }
}

// The Bible program's cards need its .htm: without it the review stays on its text and says so.
TEST_F(CardReviewTest, CardsThatCannotBeMadeLeaveTheText) {
    MainWindow* f = Open(Source());
    f->show();
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    platform.messages.clear();
    std::filesystem::remove(dir / "lexicon.htm");
    QTest::mouseClick(TextSwitch(f), Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.contains("Карточки не показаны."))
        << platform.messages[0].text.toStdString();
    EXPECT_TRUE(TextSwitch(f)->isChecked());
    EXPECT_TRUE(Ui(f).sourceView->isVisible());
    EXPECT_FALSE(Cards(f)->isVisible());
}

// Esc in the cards' search box takes the build back, as anywhere else in review.
TEST_F(CardReviewTest, EscInTheCardsTakesTheBuildBack) {
    MainWindow* f = Open(Source());
    f->show();
    Mark(f, kDsl);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_TRUE(Cards(f)->isVisible());
    Cards(f)->SearchBox()->setFocus();
    QTest::keyClick(Cards(f)->SearchBox(), Qt::Key_Escape);
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    EXPECT_FALSE(Cards(f)->isVisible());
    EXPECT_FALSE(std::filesystem::exists(dir / "lexicon.dsl"));
}

// While marking, the pane beside the view shows the first three articles as the chosen output
// will show them.
TEST_F(CardReviewTest, MarkingShowsTheFirstThreeCards) {
    MainWindow* f = Open(Source());
    f->show();
    auto* pane = f->findChild<MarkingCards*>("markingCards");
    ASSERT_NE(pane, nullptr);
    LiveCount* live = f->findChild<LiveCount*>();
    QSignalSpy counted(live, &LiveCount::Counted);
    Mark(f, kDsl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > 0; }, 10000));
    ASSERT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->toPlainText(), "Авва\nотец\nстрока\nАд\nместо\nАз\nя");
    EXPECT_TRUE(FormatAt(*pane->document(), "отец").fontItalic());
    // A wrong end marker is seen at once: the headings run on into the text.
    Ui(f).endMarkerBox->SetText("<br>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > 1; }, 10000));
    EXPECT_TRUE(pane->toPlainText().startsWith("Авва отец\nстрока"))
        << pane->toPlainText().toStdString();
    Ui(f).endMarkerBox->SetText("</b>");
    // The exact table's: its text as it will be written, tags and all, beside the heading.
    Ui(f).outputTypeList->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > 2; }, 10000));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->toPlainText().contains("Авва\n <i>отец</i><br>строка"))
        << pane->toPlainText().toStdString();
    // The Bible program's: each heading over the .htm from its article on.
    Ui(f).outputTypeList->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > 3; }, 10000));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->toPlainText().startsWith("Авва\nАвва отец\nстрока\nАд\nАд место"))
        << pane->toPlainText().toStdString();
    // A build hides it.
    Ui(f).outputTypeList->setCurrentIndex(kTable);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > 4; }, 10000));
    EXPECT_TRUE(pane->isVisible());
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_FALSE(pane->isVisible());
}

}  // namespace
}  // namespace dravik::test
