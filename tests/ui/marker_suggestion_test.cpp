// "Подобрать признаки" in the window, offscreen: the button and the popup-menu item, the
// proposals' menu and one click that takes a proposal into the boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include "builder/build_types.h"
#include "ui/box_edit.h"
#include "ui/marker_suggestion.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

std::string Source() {
    std::string s = W("<html><body>\r\n<h1>Словарь</h1>\r\n");
    for (const char* h : {"Авва", "Агарь", "Ад", "Адам", "Азот", "Аминь", "Ангел", "Антихрист"})
        s += W(std::string("<p><b>") + h + "</b> слово о нём, <i>Быт. 1:2</i>; и ещё.</p>\r\n");
    return s + "</body></html>";
}

class MarkerSuggestionTest : public WindowTest {
  protected:
    static QPushButton* Button(MainWindow* f) {
        return f->findChild<QPushButton*>("suggestButton");
    }
    static MarkerSuggestion* Suggestion(MainWindow* f) { return f->findChild<MarkerSuggestion*>(); }
    static QAction* PopupItem(MainWindow* f) {
        for (QAction* a : Ui(f).popupMenu->actions())
            if (a->text() == kSuggestCaption) return a;
        return nullptr;
    }
    // Selects the third article whole, as a user would: from its start to the next one's.
    static void SelectArticle(MainWindow* f) {
        const std::string text = Ui(f).sourceView->Text();
        size_t from = text.find("<p><b>");
        for (int i = 0; i < 2; ++i) from = text.find("<p><b>", from + 1);
        Select(f, from, text.find("<p><b>", from + 1) - from);
    }
    // Runs the command (by `run`) and waits for the menu of proposals.
    static QMenu* Proposals(MainWindow* f, const std::function<void()>& run) {
        QSignalSpy shown(Suggestion(f), &MarkerSuggestion::Shown);
        run();
        if (!QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000)) return nullptr;
        return Suggestion(f)->Menu();
    }
};

TEST_F(MarkerSuggestionTest, OneClickTakesAProposalIntoTheBoxes) {
    struct Case {
        const char* what;
        std::function<void(MainWindow*)> run;
    } cases[] = {
        {"the button beside the boxes",
         [](MainWindow* f) { QTest::mouseClick(Button(f), Qt::LeftButton); }},
        {"the popup menu's item", [](MainWindow* f) { PopupItem(f)->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindow* f = Open(Source());
        ASSERT_NE(Button(f), nullptr);
        EXPECT_EQ(Button(f)->text(), kSuggestCaption);
        ASSERT_NE(PopupItem(f), nullptr);
        Ui(f).newLineCheck->setChecked(true);
        SelectArticle(f);
        QMenu* menu = Proposals(f, [&] { c.run(f); });
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        ASSERT_FALSE(menu->actions().isEmpty());
        QAction* first = menu->actions().front();
        EXPECT_EQ(first->text(), "<p><b>   …   </b>   —   статей: 8   (Авва, Агарь, Ад)");
        // Taking it is one click on its entry.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
        EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p><b>");
        EXPECT_EQ(Ui(f).endMarkerBox->Text(), "</b>");
        EXPECT_FALSE(Ui(f).newLineCheck->isChecked());   // the start marker holds no line end
        EXPECT_TRUE(Ui(f).sourceView->SelLength() > 0);  // the view is left as it was
        app.reset();
        Settle();
    }
}

// An article whose tags are in capitals: the Bible program's index takes the markers with their
// letter case, the text outputs without.
TEST_F(MarkerSuggestionTest, AnEntryCountsAsTheLiveCountForTheChosenType) {
    struct Case {
        int type;
        const char* entry;
    } cases[] = {
        {BibleDictionary, "<p><b>   …   </b>   —   статей: 8   (Авва, Агарь, Ад)"},
        {Table, "<p><b>   …   </b>   —   статей: 9   (Авва, Агарь, Ад)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string source = Source();
        source.insert(source.find("</body>"), W("<P><B>Ева</B> первая жена.</P>\r\n"));
        MainWindow* f = Open(source);
        Ui(f).outputTypeList->setCurrentIndex(c.type);
        SelectArticle(f);
        QMenu* menu = Proposals(f, [&] { QTest::mouseClick(Button(f), Qt::LeftButton); });
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().front()->text(), c.entry);
        menu->hide();
        app.reset();
        Settle();
    }
}

TEST_F(MarkerSuggestionTest, ProposesOverEveryPieceFromTheOneInTheView) {
    MainWindow* f = Open(Source(), "lexicon.htm", 160);
    ASSERT_GT(Ui(f).pieceList->count(), 2);
    f->SwitchToPiece(1);
    const std::string text = Ui(f).sourceView->Text();
    const size_t from = text.find("<p><b>");
    ASSERT_NE(from, std::string::npos);
    const size_t to = text.find("<p><b>", from + 1);
    ASSERT_NE(to, std::string::npos);
    Select(f, from, to - from);
    QMenu* menu = Proposals(f, [&] { QTest::mouseClick(Button(f), Qt::LeftButton); });
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    const QString entry = menu->actions().front()->text();
    ASSERT_TRUE(entry.startsWith("<p><b>   …   </b>   —   статей: ")) << entry.toStdString();
    // Every piece is counted, not the one in the view alone (articles cut by a piece's end are
    // not, as the build does not count them either).
    const int counted = entry.section("статей: ", 1).section(' ', 0, 0).toInt();
    size_t inView = 0;
    for (size_t p = text.find("<p><b>"); p != std::string::npos; p = text.find("<p><b>", p + 1))
        ++inView;
    EXPECT_GT(counted, static_cast<int>(inView));
    menu->actions().front()->trigger();
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p><b>");
    EXPECT_EQ(Ui(f).endMarkerBox->Text(), "</b>");
}

TEST_F(MarkerSuggestionTest, OffInReviewOnAgainBackAtMarking) {
    MainWindow* f = Open(Source());
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    EXPECT_TRUE(Button(f)->isEnabled());
    f->ClickBuildButton();
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_FALSE(Button(f)->isEnabled());
    f->BackToMarking();
    EXPECT_TRUE(Button(f)->isEnabled());

    // A search whose result comes back in review shows nothing there.
    SelectArticle(f);
    QTest::mouseClick(Button(f), Qt::LeftButton);
    f->ClickBuildButton();
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Suggestion(f)->Running(); }, 10000));
    QTest::qWait(50);
    EXPECT_FALSE(Suggestion(f)->Menu()->isVisible());
    EXPECT_FALSE(Button(f)->isEnabled());
}

TEST_F(MarkerSuggestionTest, WithoutAWholeArticleSelectedSaysWhatToSelect) {
    MainWindow* f = Open(Source());
    struct Case {
        const char* what;
        size_t start, length;
    } cases[] = {
        {"nothing selected", 0, 0},
        {"a part of the title", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(f, c.start, c.length);
        QMenu* menu = Proposals(f, [&] { QTest::mouseClick(Button(f), Qt::LeftButton); });
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_FALSE(menu->actions().front()->isEnabled());
        EXPECT_TRUE(menu->actions().front()->text().contains("одну статью целиком"));
        menu->hide();
        EXPECT_TRUE(Ui(f).startMarkerBox->Text().empty());
    }
}

}  // namespace
}  // namespace dravik::test
