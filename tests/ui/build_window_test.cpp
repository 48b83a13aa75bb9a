// The build in the window: build, review, save and exit; the tag removal.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <cerrno>
#include <chrono>
#include <thread>

#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

class BuildWindowTest : public WindowTest {
  protected:
    void Mark(MainWindow* f, int type) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        ASSERT_TRUE(Ui(f).buildButton->isEnabled());
    }
    std::string Out(const std::string& name) { return Slurp(dir / name); }
};

TEST_F(BuildWindowTest, BibleDictionaryBuildReviewAndSave) {
    MainWindow* f = Open(W("<p><b>аарон и моисей</b> x<p><b>Ад</b> место"), "lexicon.txt");
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, "Словарь");
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(platform.messages[0].text,
              "Объём исходного файла: 0Кб.\r\nСтатей: 2\r\nОбработка начата в 12:34:56\r\n"
              "Окончена в 12:34:56\r\nКонечный файл lexicon.idx + lexicon.htm");
    EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_EQ(Ui(f).statusLine->text(), "Как бы готово...");
    EXPECT_EQ(Ui(f).statusLine->width(), f->width());
    EXPECT_EQ(Ui(f).titleCaption->text().toStdString(),
              "lexicon.idx + lexicon.htm в " + dir.Path().string());
    EXPECT_EQ(Ui(f).outputTypeList->count(), 4);
    EXPECT_EQ(Ui(f).outputTypeList->itemText(3), "Первые Прописные");
    EXPECT_EQ(Ui(f).outputTypeCaption->text(), "Выберите формат заголовков словарных статей");
    EXPECT_FALSE(Ui(f).nameBox->isEnabled());
    EXPECT_EQ(Ui(f).markerHint->text(), "");
    EXPECT_EQ(Ui(f).sourceView->Text(), W("Словарь\r\nаарон и моисей \r\n0\r\nАд \r\n26\r\n"));
    EXPECT_EQ(Ui(f).sourceView->SelStart(), 1u);
    Select(f, 0, 3);
    EXPECT_FALSE(f->PopupAllowed(1));  // no popup menu in review

    Ui(f).outputTypeList->setCurrentIndex(3);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_EQ(Out("lexicon.idx"), W("Словарь\r\nАарон И Моисей\r\n0\r\nАд\r\n26\r\n\r\n"));
    EXPECT_EQ(Out("lexicon.htm"), W("<p><b>аарон и моисей</b> x<p><b>Ад</b> место\r\n"));
    Settle();
    EXPECT_EQ(app->CurrentMainWindow(), nullptr);  // the program has ended
}

// After the report box comes the check of the build when it has something to say: the
// duplicate headings of the view, and the "Ω" of a UTF-8 source that the CSV conversion drops.
TEST_F(BuildWindowTest, TheCheckFollowsTheReport) {
    struct Case {
        std::string source;
        int type;
        QString check;
    } cases[] = {
        {W("<p><b>Авва</b> a<p><b>Авва</b> b<p><b>Ад</b> c"), 0,
         "Повторяющихся заголовков: 1 (статей с ними: 2), например: «Авва»"},
        {"<body><p><b>Омега</b> Ω и Ω<p><b>Ад</b> c<p><b>Аз</b> d</body>", 2,
         "Символов, которых нет в Windows-1251 (&#N;), выброшено преобразованием текста: 2; "
         "их сохраняет юникодный вариант (--unicode, тип «… (UTF-8)»)"},
    };
    for (const Case& c : cases) {
        platform.messages.clear();
        MainWindow* f = Open(c.source, "lexicon.htm");
        Mark(f, c.type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 2u) << c.type;
        EXPECT_TRUE(platform.messages[0].text.contains("Статей: 3")) << c.type;
        EXPECT_EQ(platform.messages[1].icon, QMessageBox::Information);
        EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
        EXPECT_EQ(platform.messages[1].text, c.check);
        EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);  // review goes on as ever
    }
}

TEST_F(BuildWindowTest, TextBuildOfSeveralPiecesThenSave) {
    const std::string source = "<p><b>A</b> one two three<p><b>B</b> six<p><b>C</b> x";
    MainWindow* f = Open(source, "lexicon.htm", 20);
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    f->SwitchToPiece(1);
    Mark(f, 1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.endsWith("Конечный файл lexicon.txt"));
    EXPECT_TRUE(Ui(f).outputTypeList->isHidden());
    EXPECT_FALSE(Ui(f).removeTagsButton->isHidden());
    EXPECT_FALSE(Ui(f).pieceList->isHidden());
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "\r\n");
    EXPECT_EQ(Ui(f).endMarkerBox->Text(), "\t");
    EXPECT_EQ(app->State().CurPiece, 1);
    EXPECT_EQ(Ui(f).sourceView->Text(), W("Словарь\r\n\r\nA\t one two "));
    EXPECT_EQ(Out("lexicon.htm"), source);  // the source is left alone

    // The pieces can still be switched and edited before saving.
    f->SwitchToPiece(2);
    Ui(f).sourceView->SetText(Ui(f).sourceView->Text() + "!");
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_EQ(Out("lexicon.txt"), W("Словарь\r\n\r\nA\t one two three\r\nB\t six\r\nC\t x!\r\n"));
}

// While the window reviews a Bible-program build, the name of the index holds the old index (a
// window killed now leaves it so): the index in the build's first form goes under the name only
// when review is left without the save, by "X" or by the desktop; the save writes the final form
// and "Назад" leaves the old one. A first form that cannot be written keeps the window in review.
TEST_F(BuildWindowTest, TheIndexAsBuiltGoesUnderItsNameOnlyWhenReviewIsLeftWithoutTheSave) {
    const std::string source = W("<p><b>Авва</b> отец<p><b>Ад</b> место");
    const std::string built = W("Словарь\r\n\r\nАвва \r\n0\r\nАд \r\n19\r\n");
    const std::string saved = W("Словарь\r\nАвва\r\n0\r\nАд\r\n19\r\n\r\n");
    enum Way { Exit, Desktop, Save, Back, ExitFails };
    struct Case {
        const char* what;
        Way way;
        std::string after;
    } cases[] = {
        {"X", Exit, built},
        {"closed by the desktop", Desktop, built},
        {"saved", Save, saved},
        {"Назад", Back, "old index"},
        {"X, index not written", ExitFails, "old index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(dir / "lexicon.idx", "old index");
        platform.messages.clear();
        MainWindow* f = Open(source, "lexicon.txt");
        const QPointer<MainWindow> shown(f);
        Mark(f, 0);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        EXPECT_EQ(Out("lexicon.idx"), "old index");
        EXPECT_EQ(Out("lexicon.htm"), source + "\r\n");
        platform.messages.clear();
        const std::filesystem::path idx = dir / "lexicon.idx";
        if (c.way == ExitFails)
            SetFileFaultHook([idx](const std::filesystem::path& p, FileStep step) {
                return step == FileStep::Create && p == idx ? EACCES : 0;
            });
        switch (c.way) {
            case Exit:
            case ExitFails:
                QTest::mouseClick(Ui(f).exitLabel, Qt::LeftButton);
                break;
            case Desktop:
                f->close();
                break;
            case Save:
                QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
                break;
            case Back:
                for (auto* b : f->findChildren<QPushButton*>())
                    if (b->text() == kBackCaption) QTest::mouseClick(b, Qt::LeftButton);
                break;
        }
        SetFileFaultHook({});
        Settle();
        EXPECT_EQ(Out("lexicon.idx"), c.after);
        if (c.way == ExitFails) {
            ASSERT_EQ(platform.messages.size(), 1u);
            EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
            EXPECT_TRUE(platform.messages[0].text.contains("lexicon.idx"));
            ASSERT_EQ(app->CurrentMainWindow(), f);
            EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
            // Once it can be written, "X" leaves as the build wrote.
            QTest::mouseClick(Ui(f).exitLabel, Qt::LeftButton);
            Settle();
            EXPECT_EQ(Out("lexicon.idx"), built);
        } else {
            EXPECT_TRUE(platform.messages.empty());
        }
        if (c.way == Desktop) {
            // Closed, and perhaps deleted already.
            EXPECT_TRUE(!shown || !shown->isVisible());
        } else if (c.way != Back) {
            EXPECT_EQ(app->CurrentMainWindow(), nullptr);
        }
    }
}

TEST_F(BuildWindowTest, FailedWriteKeepsTheWindowUsable) {
    MainWindow* f = Open("<p><b>A</b> x", "lexicon.txt");
    std::filesystem::create_directories(dir / "lexicon.idx" / "in-the-way");
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(platform.messages[0].text.contains("lexicon.idx"));
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    EXPECT_TRUE(Ui(f).nameBox->isEnabled());
    EXPECT_EQ(Out("lexicon.txt"), "<p><b>A</b> x");
}

TEST_F(BuildWindowTest, TagRemovalOverThreePieces) {
    const std::string source = "<p><b>A</b> <i>1</i>;<p><b>B</b> 2&amp;<p><b>C</b> <u>3</u>";
    MainWindow* f = Open(source, "t.htm", 16);
    ASSERT_EQ(Ui(f).pieceList->count(), 4);
    Mark(f, 1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_FALSE(Ui(f).removeTagsButton->isHidden());
    Ui(f).sourceView->SetText(Ui(f).sourceView->Text() +
                              "<b>edit</b>");  // an edit of the shown piece
    QTest::mouseClick(Ui(f).removeTagsButton, Qt::LeftButton);
    EXPECT_FALSE(Ui(f).removeTagsButton->isEnabled());
    EXPECT_FALSE(Ui(f).removeTagsButton->isHidden());
    EXPECT_EQ(app->State().CurPiece, 4);
    EXPECT_EQ(Ui(f).statusLine->text(), "HTML -> Текст");
    const std::filesystem::path tz = win / "Temp";
    for (int k = 1; k <= 4; ++k) {
        const std::string piece = Slurp(tz / ("tz" + std::to_string(k)));
        EXPECT_EQ(piece.find('<'), std::string::npos) << k << ": " << piece;
        EXPECT_EQ(piece.find(';'), std::string::npos) << k << ": " << piece;
    }
    EXPECT_NE(Slurp(tz / "tz1").find("edit"), std::string::npos);
    EXPECT_EQ(Ui(f).sourceView->Text(), Slurp(tz / "tz4"));
    // The next switch saves the view into piece 4, not piece 1.
    Ui(f).sourceView->SetText("four");
    f->SwitchToPiece(0);
    Written();
    EXPECT_EQ(Slurp(tz / "tz4"), "four");
}

// A switch hands the piece it leaves to the store's threads and goes on. When that write fails
// the user is told, and the edit is what the window shows and builds from: on the way back to
// the piece, and in a build, which writes the piece first (and is not started while it cannot).
TEST_F(BuildWindowTest, APieceWriteThatFailsIsToldAndLosesNothing) {
    const std::string source = "<p><b>A</b> one two three<p><b>B</b> six<p><b>C</b> x";
    MainWindow* f = Open(source, "lexicon.htm", 20);
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    const std::filesystem::path tz1 = win / "Temp" / "tz1";
    const std::string edited = "<p><b>Z</b> edited ";
    Ui(f).sourceView->SetText(edited);
    {
        auto denied = FailIn::File(tz1, FileStep::Create, EACCES);
        f->SwitchToPiece(1);
        EXPECT_EQ(Ui(f).sourceView->Text(), source.substr(20, 20));  // the switch went on
        for (int i = 0; i < 5000 && platform.messages.empty(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(platform.messages[0].text.startsWith("Кусок не записан в свой файл."));
        EXPECT_TRUE(platform.messages[0].text.contains(QString::fromStdString(tz1.string())));
        EXPECT_TRUE(
            platform.messages[0].text.endsWith(QString::fromStdString(SystemMessage(EACCES))));
        EXPECT_EQ(Slurp(tz1), source.substr(0, 20));
        f->SwitchToPiece(0);
        EXPECT_EQ(Ui(f).sourceView->Text(), edited);  // the edit, not the file
        f->SwitchToPiece(2);
        Mark(f, 1);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_TRUE(platform.messages[1].text.startsWith("Словарь не создан.\n"));
        EXPECT_TRUE(
            platform.messages[1].text.endsWith(QString::fromStdString(SystemMessage(EACCES))));
        EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
        EXPECT_EQ(Slurp(tz1), source.substr(0, 20));
    }
    // The file can be written again: the build writes it first and takes the edit.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_NE(Slurp(tz1).find("Z\t edited"), std::string::npos);  // its rows of the table
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_EQ(Out("lexicon.txt"), W("Словарь\r\n\r\nZ\t edited three\r\nB\t six\r\nC\t x\r\n"));
    EXPECT_EQ(platform.messages.size(), 3u);  // and the build's report
    // The save leaves the removal of the build's kept copies to the store: done by the end.
    app.reset();
    for (const std::string& name : Names(win / "Temp"))
        EXPECT_FALSE(name.starts_with("undo.")) << name;
}

}  // namespace
}  // namespace dravik::test
