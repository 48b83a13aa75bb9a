// The check of a Unicode build in the window tells the links that lead to no article, as the
// command line does.
#include <QComboBox>
#include <QPushButton>
#include <algorithm>

#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

class LinksWindowTest : public WindowTest {};

TEST_F(LinksWindowTest, TheCheckTellsTheLinksToNoArticle) {
    constexpr int kDsl = 6, kStarDict = 7;
    // The link to #b finds the anchor inside the heading of beta, while #none has no anchor
    // anywhere, so exactly one link is left to report, and it stands in the article alpha.
    const std::string source =
        W("<html><body><p><b>alpha</b> see <a href=\"#b\">beta</a>, <a href=\"#none\">lost</a>\r\n"
          "<p><b><a name=\"b\"></a>beta</b> second</body></html>");
    for (int type : {kDsl, kStarDict}) {
        // Without this the search by title below would find the check of the first pass again in
        // the second.
        platform.messages.clear();
        MainWindow* f = Open(source);
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        // Found by title rather than by position, so other messages around the check do not
        // matter; the assertion after it guards the dereference.
        const auto check = std::find_if(platform.messages.begin(), platform.messages.end(),
                                        [](const auto& m) { return m.title == "Проверка сборки"; });
        ASSERT_NE(check, platform.messages.end()) << type;
        EXPECT_TRUE(check->text.contains(
            "Ссылок, которые не ведут ни к одной статье: 1, например «#none» в статье «alpha»"))
            << check->text.toStdString();
        f->close();
    }
}

}  // namespace
}  // namespace dravik::test
