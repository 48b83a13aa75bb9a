// The main window on a source that is not in Windows-1251.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "text/encoding.h"
#include "ui/box_edit.h"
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

// A UTF-16LE source with a stray last byte is read as its mark says, the byte one U+FFFD, and the
// check of a build on either road begins with the load's line, as dravik-cli's report does.
TEST_F(EncodingWindowTest, AStrayByteIsAReplacementCharacterThatTheCheckTells) {
    const std::string text = "<p><b>Альфа</b> a<p><b>Бета</b> b";
    const std::string bytes = EncodeText(*Utf8ToUnicode("\uFEFF" + text), {EncodingKind::Utf16LE});
    const QString line =
        "Исходный файл прочитан как UTF-16LE по его метке порядка байтов (BOM); неверных "
        "последовательностей байтов в нём: 1, первая на смещении " +
        QString::number(bytes.size()) +
        " (в байтах от начала файла); каждая заменена знаком U+FFFD (&#65533;)";
    for (const int type : {1, 7}) {  // the table, StarDict
        SCOPED_TRACE(type);
        platform.messages.clear();
        auto* f = Open(bytes + "x");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Ui(f).sourceView->Text(), W(text) + "&#65533;");
        EXPECT_EQ(Ui(f).titleCaption->text().toStdString(),
                  "lexicon.htm в " + dir.Path().string() + " (UTF-16LE)");
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_TRUE(platform.messages[0].text.contains("Статей: 2"));
        EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
        EXPECT_EQ(platform.messages[1].text.split("\r\n").front(), line);
    }
}

}  // namespace
}  // namespace dravik
