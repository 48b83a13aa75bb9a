// The window on bad input: what it shows, and that no file is lost or half-written. The rows of
// docs/robustness.md that the window shows.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>

#include "ui/box_edit.h"
#include "ui/form2.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

const std::string kSource = W("<p><b>Авва</b> отец<p><b>Ад</b> место<p><b>Аз</b> я");

class RobustWindowTest : public WindowTest {
  protected:
    void Mark(Form1* f, int type) {
        f->txtW[0]->SetText(W("Словарь"));
        f->txtW[1]->SetText("<p><b>");
        f->txtW[2]->SetText("</b>");
        f->Combo1->setCurrentIndex(type);
        ASSERT_TRUE(f->Command1->isEnabled());
    }
    // A program run started on `path` as `dravik FILE` starts it.
    Form1* Start(const fs::path& path) {
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp");
        app->Main({QString::fromStdString(path.string())});
        Settle();
        return app->MainWindow();
    }
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names(dir.Path())) files[name] = Slurp(dir / name);
        return files;
    }
    QString Path(const std::string& name) { return QString::fromStdString((dir / name).string()); }
};

TEST_F(RobustWindowTest, SourcesThatCannotBeReadLeaveAnEmptyWindow) {
    fs::create_directory(dir / "folder.htm");
    Spit(dir / "locked.htm", kSource);
    auto locked = FailIn::File(dir / "locked.htm", FileStep::Read, EACCES);
    struct Case {
        std::string name, reason;
    } cases[] = {
        {"missing.htm", "нет такого файла или папки"},
        {"folder.htm", "это папка, а не файл"},
        {"locked.htm", "нет доступа"},
    };
    for (const Case& c : cases) {
        platform.messages.clear();
        Form1* f = Start(dir / c.name);
        ASSERT_EQ(platform.messages.size(), 1u) << c.name;
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(platform.messages[0].text, "Файл не открыт: " + Path(c.name) +
                                                 "\nНе удалось прочитать файл " + Path(c.name) +
                                                 ": " + QString::fromStdString(c.reason));
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(f->Txt->IsEmpty());
        EXPECT_EQ(f->Label4->text(), "Кликните по окну для вставки файла");
    }
    EXPECT_EQ(Slurp(dir / "locked.htm"), kSource);
}

TEST_F(RobustWindowTest, AnEmptySourceCannotBeBuilt) {
    Form1* f = Open("", "empty.htm");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(f->Txt->IsEmpty());
    EXPECT_EQ(f->Label4->text().toStdString(), "empty.htm в " + dir.Path().string());
    for (BoxEdit* box : f->txtW) box->SetText("x");
    EXPECT_FALSE(f->Command1->isEnabled());
}

TEST_F(RobustWindowTest, EveryByteSurvivesTheViewThePiecesAndTheBuild) {
    std::string source;
    for (int c = 0; c < 256; ++c) source.push_back(static_cast<char>(c));
    source = "<p><b>A" + source + "</b> x" + source + "<p><b>B</b> y";
    Form1* f = Open(source, "bin.htm", 300);
    ASSERT_EQ(f->List1->count(), 2);
    EXPECT_EQ(f->Txt->Text(), source.substr(0, 300));
    f->SwitchToPiece(1);
    EXPECT_EQ(f->Txt->Text(), source.substr(300));
    f->SwitchToPiece(0);
    EXPECT_EQ(Slurp(win / "Temp" / "tz1") + Slurp(win / "Temp" / "tz2"), source);
    Mark(f, 0);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.contains("Статей: 2"));
    EXPECT_EQ(Slurp(dir / "bin.htm"), source + "\r\n");
}

TEST_F(RobustWindowTest, MarkersThatOccurNowhereGiveAReportOfNoArticles) {
    Form1* f = Open(kSource, "lexicon.htm");
    Mark(f, 1);
    f->txtW[1]->SetText("<h1>");
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
    EXPECT_TRUE(platform.messages[0].text.contains("\r\nСтатей: 0\r\n"));
    EXPECT_EQ(f->Command1->text(), kSaveCaption);
    EXPECT_EQ(Slurp(dir / "lexicon.htm"), kSource);
}

// No access to the output folder: nothing is written, the window stays ready to build.
TEST_F(RobustWindowTest, AReadOnlyOutputFolderFailsTheBuildAndChangesNothing) {
    for (int type : {0, 1, 2, 3}) {
        platform.messages.clear();
        Form1* f = Open(kSource, "lexicon.htm");
        Spit(dir / "lexicon.idx", "old index");
        const auto before = Files();
        FailIn readOnly(dir.Path(), FileStep::Create, EACCES);
        Mark(f, type);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(
            platform.messages[0].text.startsWith("Словарь не создан.\nНе удалось записать "
                                                 "файл " +
                                                 Path("lexicon.")));
        EXPECT_TRUE(platform.messages[0].text.endsWith(": нет доступа"));
        EXPECT_EQ(f->Command1->text(), kBuildCaption);
        EXPECT_TRUE(f->txtW[1]->isEnabled());
        EXPECT_EQ(Files(), before) << type;
    }
}

// A text build of several pieces writes only its piece files: the folder's failure comes at the
// save, and the window stays in review.
TEST_F(RobustWindowTest, AReadOnlyOutputFolderStopsTheSaveOfSeveralPieces) {
    Form1* f = Open(kSource, "lexicon.htm", 16);
    Mark(f, 3);
    FailIn readOnly(dir.Path(), FileStep::Create, EACCES);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, "Словарь не сохранён.\nНе удалось записать файл " +
                                             Path("lexicon.dsl") + ": нет доступа");
    Settle();
    ASSERT_EQ(app->MainWindow(), f);
    EXPECT_EQ(f->Command1->text(), kSaveCaption);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"lexicon.htm"});
}

// The disk fills between the build and the save: the save fails, the build's output stays, and
// the save can be tried again.
TEST_F(RobustWindowTest, AFullDiskAtTheSaveKeepsTheBuildsOutput) {
    Form1* f = Open(kSource, "lexicon.htm");
    Mark(f, 1);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    const std::string built = Slurp(dir / "lexicon.txt");
    {
        FailIn full(dir.Path(), FileStep::Write, ENOSPC);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_EQ(platform.messages[1].icon, QMessageBox::Critical);
        EXPECT_EQ(platform.messages[1].text, "Словарь не сохранён.\nНе удалось записать файл " +
                                                 Path("lexicon.txt") + ": на диске нет места");
        EXPECT_EQ(Slurp(dir / "lexicon.txt"), built);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"lexicon.htm", "lexicon.txt"}));
        Settle();
        ASSERT_EQ(app->MainWindow(), f);  // still open, in review
        EXPECT_EQ(f->Command1->text(), kSaveCaption);
    }
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    EXPECT_NE(Slurp(dir / "lexicon.txt"), built);  // blank lines taken out by the save
    Settle();
    EXPECT_EQ(app->MainWindow(), nullptr);
}

// The piece folder fills half-way through a text build: the pieces still hold the source, so
// the build can be started again and gives what it would have given.
TEST_F(RobustWindowTest, AFullDiskHalfWayThroughThePiecesLeavesThemAsTheyWere) {
    // Three pieces of one article each.
    Form1* f = Open(W("<p><b>Ад</b> one<p><b>Аз</b> two<p><b>Ах</b> six"), "lexicon.htm", 16);
    ASSERT_EQ(f->List1->count(), 3);
    std::vector<std::string> pieces;
    for (int k = 1; k <= 3; ++k) pieces.push_back(Slurp(win / "Temp" / ("tz" + std::to_string(k))));
    Mark(f, 2);
    {
        auto full = FailIn::File(win / "Temp" / "tz2.out", FileStep::Write, ENOSPC);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
    }
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith("Словарь не создан."));
    EXPECT_TRUE(platform.messages[0].text.endsWith(": на диске нет места"));
    EXPECT_EQ(f->Command1->text(), kBuildCaption);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Slurp(win / "Temp" / ("tz" + std::to_string(k))), pieces[k - 1]) << k;
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    EXPECT_EQ(Slurp(dir / "lexicon.csv"),
              W("Словарь\r\n\"\"\r\n\"Ад\",\" one\"\r\n\"Аз\",\" two\"\r\n\"Ах\",\" six\"\r\n"));
}

TEST_F(RobustWindowTest, AnOutputThatIsTheSourceKeepsTheSourceAsBak) {
    const QString told =
        "Конечный файл совпадает с исходным, поэтому исходный файл "
        "переименован в " +
        Path("lexicon.txt.bak") + ".";
    // One piece: the build writes the output, so it renames the source, and says so after the
    // report; the save writes over its own output.
    Form1* f = Open(kSource, "lexicon.txt");
    Mark(f, 1);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_TRUE(platform.messages[0].text.endsWith("Конечный файл lexicon.txt"));
    EXPECT_EQ(platform.messages[1].icon, QMessageBox::Information);
    EXPECT_EQ(platform.messages[1].text, told);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), kSource);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    EXPECT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), kSource);
    EXPECT_EQ(Slurp(dir / "lexicon.txt"),
              W("Словарь\r\nАвва\t отец\r\nАд\t место\r\nАз\t я\r\n\r\n"));
    Settle();

    // Several pieces: the save is the first write over the source.
    platform.messages.clear();
    fs::remove(dir / "lexicon.txt.bak");
    f = Open(kSource, "lexicon.txt", 16);
    Mark(f, 1);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "lexicon.txt.bak"));
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, told);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), kSource);
    Settle();
    EXPECT_EQ(app->MainWindow(), nullptr);
}

// The settings file as another program may leave it: the program starts with the defaults.
TEST_F(RobustWindowTest, SettingsFileMissingEmptyMalformedOrNotNumbers) {
    const std::string ini = Settings::FilePath().toStdString();
    struct Case {
        const char* what;
        std::optional<std::string> content;
        QString status;  // the status line, which shows the popup button
    } cases[] = {
        {"missing", std::nullopt, " 1: Контекстное меню по ЛЕВОЙ кнопке"},
        {"empty", "", " 1: Контекстное меню по ЛЕВОЙ кнопке"},
        {"malformed", "[Vorn\nButton\n=2\n\x01\xFF[[]]\n", " 1: Контекстное меню по ЛЕВОЙ кнопке"},
        {"byte order mark", "\xEF\xBB\xBF[Vorn]\nButton=2\n",
         " 2: Контекстное меню по ПРАВОЙ кнопке"},
        {"letters", "[Vorn]\nButton=abc\n", " 1: Контекстное меню по ЛЕВОЙ кнопке"},
        {"too large", "[Vorn]\nButton=1e999\n", " 1: Контекстное меню по ЛЕВОЙ кнопке"},
        {"right button", "[Vorn]\nButton=2junk\n", " 2: Контекстное меню по ПРАВОЙ кнопке"},
        {"another number", "[Vorn]\nButton=-7\n", "-7: Контекстное меню по ВОЙ кнопке"},
    };
    Spit(dir / "s.htm", kSource);
    for (const Case& c : cases) {
        fs::remove(ini);
        if (c.content) Spit(ini, *c.content);
        Form1* f = Start(dir / "s.htm");
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_TRUE(platform.messages.empty()) << c.what;
        EXPECT_EQ(f->Txt->Text(), kSource) << c.what;
        EXPECT_EQ(f->lblStatus->text(), c.status) << c.what;
        // The hand-off is reset whatever the file held.
        EXPECT_EQ(Settings::Read("Common", "File", ""), "*") << c.what;
    }
}

TEST_F(RobustWindowTest, MergeFolderWithoutMatchingFilesGivesTheFrameAlone) {
    const fs::path folder = dir / "Пусто";
    fs::create_directory(folder);
    Spit(folder / "notes.doc", "x");
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    Form2* m = app->MergeWindow();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->List1->count(), 0);
    m->OkClicked();
    Settle();
    Form1* f = app->MainWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(f->Txt->Text(), W("<html><title>Пусто</title><body>\r\n\r\n</body></html>\r\n"));
    EXPECT_EQ(Slurp(folder / "notes.doc"), "x");
}

TEST_F(RobustWindowTest, TruncatedAndDeeplyNestedRtfInTheMergeWindow) {
    const fs::path folder = dir / "R";
    fs::create_directory(folder);
    Spit(folder / "a.rtf", "{\\rtf1\\ansi\\ansicpg1251 \\'e0\\'e1{\\b \\'e2");
    std::string deep = "{\\rtf1 top ";
    for (int i = 0; i < 5000; ++i) deep += "{x";
    Spit(folder / "b.rtf", deep + "deep");
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    Form2* m = app->MergeWindow();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->List1->count(), 2);
    for (int row : {0, 1}) {
        m->List1->setCurrentRow(row);
        m->ShowSelectedFile();
        EXPECT_FALSE(m->PreviewShowsHint()) << row;
    }
    m->OkClicked();
    Settle();
    Form1* f = app->MainWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    const std::string merged = f->Txt->Text();
    EXPECT_NE(merged.find(W("аб<b>в</b>")), std::string::npos) << U(merged.substr(0, 80));
    EXPECT_NE(merged.find("top xxx"), std::string::npos);
    EXPECT_EQ(merged.find("deep"), std::string::npos);
}

// What the window takes from the user is Unicode: a character Windows-1251 lacks is refused at
// the box, and in the view (pasted, say) it stops the build before anything is written.
TEST_F(RobustWindowTest, CharactersTheCodePageCannotHold) {
    Spit(dir / "ω.htm", kSource);
    Form1* f = Start(dir / "ω.htm");  // a file name is no document text
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(f->Txt->Text(), kSource);
    Mark(f, 1);
    f->txtW[1]->setPlainText(QString::fromUtf8("<p>ω"));  // as if typed
    EXPECT_EQ(f->txtW[1]->Text(), "<p><b>");
    f->Txt->append(QString::fromUtf8("ω"));  // as if pasted
    const auto before = Files();
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(platform.messages[0].text,
              "В тексте есть символ, которого нет в кодировке Windows-1251.\n"
              "символ U+03C9 не входит в кодировку Windows-1251");
    EXPECT_EQ(f->Command1->text(), kBuildCaption);
    EXPECT_EQ(Files(), before);
}

TEST_F(RobustWindowTest, AMergeFolderNameTheCodePageCannotHoldBecomesACharacterReference) {
    const fs::path folder = dir / "ω";
    fs::create_directory(folder);
    Spit(folder / "a.htm", "<body>a</body>");
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    ASSERT_NE(app->MergeWindow(), nullptr);
    EXPECT_EQ(app->MergeWindow()->txtW[0]->Text(), "&#969;");
}

// A failure that is none of the program's own (too little memory, a file system error of the
// library) reaches the message box in Russian, naming the source or the path; the program's own
// messages are shown as they are.
TEST_F(RobustWindowTest, FailuresOfTheSystemAreShownInRussianWithTheFile) {
    Form1* f = Open(kSource);
    ASSERT_TRUE(f);
    const QString source = Path("lexicon.htm");
    platform.messages.clear();
    f->ReportFailure("Словарь не создан.", std::bad_alloc());
    f->ReportFailure("Словарь не сохранён.",
                     fs::filesystem_error("cannot create directories", "/ro/Temp",
                                          std::error_code(EROFS, std::generic_category())));
    f->ReportFailure("Словарь не создан.",
                     FileError(dir / "lexicon.htm", "записать файл", "нет доступа"));
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[0].text,
              "Словарь не создан.\nНедостаточно памяти для обработки " + source);
    EXPECT_EQ(platform.messages[1].text,
              "Словарь не сохранён.\nНе удалось создать папку /ro/Temp: файловая система только "
              "для чтения");
    EXPECT_EQ(platform.messages[2].text,
              "Словарь не создан.\nНе удалось записать файл " + source + ": нет доступа");
}

}  // namespace
}  // namespace dravik::test
