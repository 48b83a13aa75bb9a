// The main window on a source that is not in Windows-1251.
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include "ui_support.h"

namespace dravik {
namespace {
using test::Settle;
using test::Ui;
using test::W;

class EncodingWindowTest : public test::WindowTest {};

TEST_F(EncodingWindowTest, TheViewHoldsTheConvertedTextAndTheCaptionNamesTheEncoding) {
    auto* f = Open("<p><b>Альфа</b> α ≈ β");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Ui(f).sourceView->Text(), W("<p><b>Альфа</b> ") + "&#945; &#8776; &#946;");
    EXPECT_EQ(Ui(f).titleCaption->text().toStdString(),
              "lexicon.htm в " + dir.Path().string() + " (UTF-8)");

    f = Open(W("<p><b>Альфа</b> буква"));
    EXPECT_EQ(Ui(f).titleCaption->text().toStdString(), "lexicon.htm в " + dir.Path().string());
}

// The caption strip's popup menu reads the source again in the encoding chosen; one the bytes are
// not valid in is reported and leaves the window as it was.
TEST_F(EncodingWindowTest, TheCaptionStripsMenuReloadsInAnotherEncoding) {
    const std::string koi8 = "<p><b>\xE4\xC1</b>";  // "Да" in KOI8-R: too short to be found
    auto* f = Open(koi8);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Ui(f).sourceView->Text(), koi8);
    auto* menu = Ui(f).titleCaption->findChild<QMenu*>("encodingMenu");
    ASSERT_NE(menu, nullptr);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            Ui(f).titleCaption->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(Ui(f).titleCaption, &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    auto action = [&](const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << text.toStdString();
        return menu->actions().front();
    };
    action("Перечитать в KOI8-R")->trigger();
    Settle();
    f = app->CurrentMainWindow();
    EXPECT_EQ(Ui(f).sourceView->Text(), W("<p><b>Да</b>"));
    EXPECT_EQ(Ui(f).titleCaption->text().toStdString(),
              "lexicon.htm в " + dir.Path().string() + " (KOI8-R)");

    menu = Ui(f).titleCaption->findChild<QMenu*>("encodingMenu");
    action("Перечитать в UTF-8")->trigger();
    Settle();
    EXPECT_EQ(app->CurrentMainWindow(), f);
    EXPECT_EQ(Ui(f).sourceView->Text(), W("<p><b>Да</b>"));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.contains("не в кодировке UTF-8"));

    action("Перечитать: кодировка по файлу")->trigger();
    Settle();
    EXPECT_EQ(Ui(app->CurrentMainWindow()).sourceView->Text(), koi8);
}

}  // namespace
}  // namespace dravik
