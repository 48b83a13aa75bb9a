// The window on bad input: what it shows, and that no file is lost or half-written. The rows of
// docs/robustness.md that the window shows.
#include <sys/stat.h>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>

#include "builder/output_types.h"
#include "ui/box_edit.h"
#include "ui/merge_window.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

// Drives the real window through bad sources, refused writes, odd settings and failures of the
// system, and checks the messages shown and the bytes left on disk. A test fills `dir`, opens a
// source by Open() or Start(), marks it, then clicks the build button: the first click builds, and
// once the caption is kSaveCaption the next one saves. Answers for dialogs are queued in
// `platform` beforehand, and the messages are read from it afterwards, so the list is cleared
// where a test counts afresh. Failures come from FailIn objects, which hold until their scope
// ends; snapshots taken before the click are compared with the folder after it.
const std::string kSource = W("<p><b>Авва</b> отец<p><b>Ад</b> место<p><b>Аз</b> я");

class RobustWindowTest : public WindowTest {
  protected:
    // Sets markers that do occur in kSource, so the button has to be on afterwards. A failed
    // ASSERT returns from this helper alone and the test goes on, which is also why the helper
    // must return void.
    void Mark(MainWindow* f, int type) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        ASSERT_TRUE(Ui(f).buildButton->isEnabled());
    }
    // A program run started on `path` as `dravik FILE` starts it.
    MainWindow* Start(const fs::path& path) {
        // The assignment builds the new Application first and lets the old one go after that, so
        // for a moment both exist.
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp");
        app->Main({QString::fromStdString(path.string())});
        Settle();
        return app->CurrentMainWindow();
    }
    // Maps each name in `dir` to its bytes. Two such maps are equal only if no file was added,
    // removed or changed, so one comparison before and after a click covers all three.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names(dir.Path())) files[name] = Slurp(dir / name);
        return files;
    }
    QString Path(const std::string& name) { return QString::fromStdString((dir / name).string()); }
};

// Each source fails for its own reason, yet the outcome is one: a single message naming the path
// twice, once for what was not opened and once for what could not be read, and a visible window
// that still asks for a file.
TEST_F(RobustWindowTest, SourcesThatCannotBeReadLeaveAnEmptyWindow) {
    fs::create_directory(dir / "folder.htm");
    Spit(dir / "locked.htm", kSource);
    // An injected EACCES also stops a run as root, whom mode bits would not keep from reading. It
    // holds to the end of the test.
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
        MainWindow* f = Start(dir / c.name);
        ASSERT_EQ(platform.messages.size(), 1u) << c.name;
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(platform.messages[0].text, "Файл не открыт: " + Path(c.name) +
                                                 "\nНе удалось прочитать файл " + Path(c.name) +
                                                 ": " + QString::fromStdString(c.reason));
        // ASSERT, as the lines below go through `f`; a failed read must still leave a window to
        // work in.
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(Ui(f).sourceView->IsEmpty());
        EXPECT_EQ(Ui(f).titleCaption->text(), "Кликните по окну для вставки файла");
    }
    EXPECT_EQ(Slurp(dir / "locked.htm"), kSource);
}

TEST_F(RobustWindowTest, AnEmptySourceCannotBeBuilt) {
    MainWindow* f = Open("", "empty.htm");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(Ui(f).sourceView->IsEmpty());
    // The title names the file, which tells an empty source that was opened from one that could
    // not be read: there the title asks for a click instead.
    EXPECT_EQ(Ui(f).titleCaption->text().toStdString(), "empty.htm в " + dir.Path().string());
    // With all three boxes filled, the empty source is what remains to keep the button off.
    for (BoxEdit* box : {Ui(f).nameBox, Ui(f).startMarkerBox, Ui(f).endMarkerBox})
        box->SetText("x");
    EXPECT_FALSE(Ui(f).buildButton->isEnabled());
}

// Follows the 256 byte values, zero and the line ends among them, through the view, the piece
// files and a build. A step that took text for a C string or changed line ends would lose some of
// them.
TEST_F(RobustWindowTest, EveryByteSurvivesTheViewThePiecesAndTheBuild) {
    std::string source;
    for (int c = 0; c < 256; ++c) source.push_back(static_cast<char>(c));
    // The bytes in order hold "<=>" but neither "<p><b>" nor "</b>", so the source still has two
    // articles. Its length is 7 + 256 + 6 + 256 + 13 = 538 bytes, which pieces of 300 split into
    // 300 and 238.
    source = "<p><b>A" + source + "</b> x" + source + "<p><b>B</b> y";
    MainWindow* f = Open(source, "bin.htm", 300);
    ASSERT_EQ(Ui(f).pieceList->count(), 2);
    EXPECT_EQ(Ui(f).sourceView->Text(), source.substr(0, 300));
    // Going to the second piece and back shows both in the view before the piece files are
    // compared with the source.
    f->SwitchToPiece(1);
    EXPECT_EQ(Ui(f).sourceView->Text(), source.substr(300));
    f->SwitchToPiece(0);
    Written();
    EXPECT_EQ(Slurp(win / "Temp" / "tz1") + Slurp(win / "Temp" / "tz2"), source);
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    // The first heading is "A" and 256 bytes, 257 in all, so it is the one the check counts as
    // longer than 100; the second is just "B".
    EXPECT_TRUE(platform.messages[0].text.contains("Статей: 2"));
    EXPECT_EQ(platform.messages[1].text, "Заголовков длиннее 100 знаков: 1");  // the check
    // For this type the output has the source's own name, so the one click has already written it:
    // the same bytes and a line end.
    EXPECT_EQ(Slurp(dir / "bin.htm"), source + "\r\n");
}

// Markers that occur nowhere: the report says 0 articles and that nothing was written, review
// offers only "Назад", and no file changes, on every road, of one piece and of several, with
// earlier outputs beside the source and without.
TEST_F(RobustWindowTest, MarkersThatOccurNowhereWriteNothingAndOfferOnlyBack) {
    // Goes into subfolders and records folders too, so even an empty folder made by a build
    // without articles would show as a change. Paths are relative to `dir`.
    auto tree = [this] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            files[fs::relative(e.path(), dir.Path()).string()] =
                e.is_regular_file() ? Slurp(e.path()) : "(folder)";
        return files;
    };
    // Finds the button by its caption and gives null if there is none. The cast is needed because
    // both returns of a lambda must have one type, and a bare nullptr has its own.
    auto backButton = [](MainWindow* f) {
        for (auto* b : f->findChildren<QPushButton*>())
            if (b->text() == kBackCaption) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    // The type list's rows run through both tables, so an output added to either is tried here
    // without a change to the test.
    const int types = static_cast<int>(Outputs().size() + UnicodeOutputs().size());
    for (int type = 0; type < types; ++type) {
        // kSource is 51 bytes: one piece at kPieceSize, three at 20 (20, 20 and 11).
        for (size_t pieceSize : {kPieceSize, size_t{20}}) {
            for (bool earlier : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(type) + ", pieces of " +
                             std::to_string(pieceSize) + (earlier ? ", earlier outputs" : ""));
                // Each round starts from an empty folder and no piece files, so that what `tree`
                // finds comes from this round. remove_all takes the folder itself too, hence it is
                // made again.
                fs::remove_all(dir.Path());
                fs::create_directory(dir.Path());
                fs::remove_all(win / "Temp");
                // Earlier outputs show a build that empties or replaces its target before it knows
                // the number of articles; without them, one that leaves a new empty file shows.
                if (earlier) {
                    for (const char* ext : {".idx", ".txt", ".csv", ".dsl"})
                        Spit(dir / ("lexicon" + std::string(ext)), "an earlier output");
                    fs::create_directory(dir / "lexicon.stardict");
                    Spit(dir / "lexicon.stardict" / "lexicon.ifo", "an earlier dictionary");
                }
                platform.messages.clear();
                MainWindow* f = Open(kSource, "lexicon.htm", pieceSize);
                Mark(f, type);
                // Mark() needs markers that occur, as it checks the button; the start marker is
                // changed afterwards to one that kSource does not hold.
                Ui(f).startMarkerBox->SetText("<p><i>");
                const std::string view = Ui(f).sourceView->Text();
                const auto before = tree();
                QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
                ASSERT_FALSE(platform.messages.empty());
                EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
                // The line ends on both sides make this the whole line of the report, not the
                // beginning of a longer number.
                EXPECT_TRUE(platform.messages[0].text.contains("\r\nСтатей: 0\r\n"));
                // The length is passed along, so the conversion does not look for a closing zero.
                EXPECT_TRUE(platform.messages[0].text.endsWith(QString::fromUtf8(
                    kNoArticlesMessage.data(), static_cast<qsizetype>(kNoArticlesMessage.size()))));
                // The report may be followed by other messages, so their number is left open, but
                // none may be an error: finding no articles is a result, not a failure.
                for (const auto& m : platform.messages)
                    EXPECT_NE(m.icon, QMessageBox::Critical) << m.text.toStdString();
                // isHidden() is about the button itself; isVisible() would also be false if a
                // parent were not shown, and so would prove less.
                EXPECT_TRUE(Ui(f).buildButton->isHidden());
                ASSERT_TRUE(backButton(f) && !backButton(f)->isHidden());
                EXPECT_TRUE(Ui(f).sourceView->isReadOnly());
                EXPECT_FALSE(Ui(f).outputTypeList->isEnabled());
                EXPECT_EQ(Ui(f).sourceView->Text(), view);
                EXPECT_EQ(tree(), before);

                // Back must return the marking as it was, the wrong marker included, so that the
                // user can correct it and build again.
                QTest::mouseClick(backButton(f), Qt::LeftButton);
                Settle();
                EXPECT_FALSE(Ui(f).buildButton->isHidden());
                EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
                EXPECT_TRUE(Ui(f).buildButton->isEnabled());
                EXPECT_TRUE(Ui(f).startMarkerBox->isEnabled());
                EXPECT_TRUE(Ui(f).outputTypeList->isEnabled());
                EXPECT_EQ(Ui(f).outputTypeList->currentIndex(), type);
                EXPECT_FALSE(Ui(f).sourceView->isReadOnly());
                EXPECT_EQ(Ui(f).sourceView->Text(), view);
                EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p><i>");
                EXPECT_EQ(tree(), before);
                // The program ends before the next round removes its piece folder from under it.
                app.reset();
                Settle();
            }
        }
    }
}

// No access to the output folder: nothing is written, the window stays ready to build.
TEST_F(RobustWindowTest, AReadOnlyOutputFolderFailsTheBuildAndChangesNothing) {
    // The types differ in the file they write, and each must fail at the build. The old index is
    // there to show that a refused build does not touch a file already standing.
    for (int type : {0, 1, 2, 3}) {
        platform.messages.clear();
        MainWindow* f = Open(kSource, "lexicon.htm");
        Spit(dir / "lexicon.idx", "old index");
        const auto before = Files();
        // Comes after Open and Spit, which write into this folder themselves, and ends with the
        // round, so the next Open can write its source again.
        FailIn readOnly(dir.Path(), FileStep::Create, EACCES);
        Mark(f, type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        // The name is compared up to its dot, as the extension depends on the type.
        EXPECT_TRUE(
            platform.messages[0].text.startsWith("Словарь не создан.\nНе удалось записать "
                                                 "файл " +
                                                 Path("lexicon.")));
        EXPECT_TRUE(platform.messages[0].text.endsWith(": нет доступа"));
        EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
        EXPECT_TRUE(Ui(f).startMarkerBox->isEnabled());
        // Holds the old index to its bytes and also shows that no partial output or .bak was left.
        EXPECT_EQ(Files(), before) << type;
    }
}

// A text build of several pieces writes only its piece files: the folder's failure comes at the
// save, and the window stays in review.
TEST_F(RobustWindowTest, AReadOnlyOutputFolderStopsTheSaveOfSeveralPieces) {
    // The 51 bytes are cut after 16, 32 and 48, giving four pieces. The last cut falls inside the
    // "</b>" after the third heading, bytes 46 to 49, so the check after the build has something
    // to report.
    MainWindow* f = Open(kSource, "lexicon.htm", 16);
    Mark(f, 3);
    FailIn readOnly(dir.Path(), FileStep::Create, EACCES);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);  // the report, then the check: markers cut
    EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
    // Taking the check's message off leaves the report at 0, so the save's failure will be at 1.
    platform.messages.pop_back();
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
    // The folder still refuses new files. The build got past that because its results went to the
    // piece folder; this click is the first to need the output folder.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, "Словарь не сохранён.\nНе удалось записать файл " +
                                             Path("lexicon.dsl") + ": нет доступа");
    Settle();
    ASSERT_EQ(app->CurrentMainWindow(), f);
    EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    // The source alone is left: the failed save leaves neither a part of the .dsl nor a temporary
    // file.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"lexicon.htm"});
}

// The disk fills between the build and the save: the save fails, the build's output stays, and
// the save can be tried again.
TEST_F(RobustWindowTest, AFullDiskAtTheSaveKeepsTheBuildsOutput) {
    MainWindow* f = Open(kSource, "lexicon.htm");
    Mark(f, 1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    // Taken after the build and before the save: these are the bytes a failed save must leave and
    // a good one must change.
    const std::string built = Slurp(dir / "lexicon.txt");
    {
        // The block ends the failure before the last click, which stands for the user having made
        // room on the disk.
        FailIn full(dir.Path(), FileStep::Write, ENOSPC);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_EQ(platform.messages[1].icon, QMessageBox::Critical);
        EXPECT_EQ(platform.messages[1].text, "Словарь не сохранён.\nНе удалось записать файл " +
                                                 Path("lexicon.txt") + ": на диске нет места");
        // Equal bytes mean the failed save did not cut the file short, as opening it for writing
        // in place would have done. The list of names below shows that no temporary file stays
        // either.
        EXPECT_EQ(Slurp(dir / "lexicon.txt"), built);
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"lexicon.htm", "lexicon.txt"}));
        Settle();
        ASSERT_EQ(app->CurrentMainWindow(), f);  // still open, in review
        EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    }
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_NE(Slurp(dir / "lexicon.txt"), built);  // blank lines taken out by the save
    Settle();
    // A save that succeeds closes the window, while the failed one above left the same window
    // open.
    EXPECT_EQ(app->CurrentMainWindow(), nullptr);
}

// The piece folder fills half-way through a text build: the pieces still hold the source, so
// the build can be started again and gives what it would have given.
TEST_F(RobustWindowTest, AFullDiskHalfWayThroughThePiecesLeavesThemAsTheyWere) {
    // Three pieces of one article each.
    MainWindow* f = Open(W("<p><b>Ад</b> one<p><b>Аз</b> two<p><b>Ах</b> six"), "lexicon.htm", 16);
    // Each article is 16 bytes: 6 for "<p><b>", 2 for the heading, 4 for "</b>" and 4 for the text
    // with its space. So the cuts fall between articles and no marker is split.
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    std::vector<std::string> pieces;
    // Copies of the piece files before the build, to be compared after it fails.
    for (int k = 1; k <= 3; ++k) pieces.push_back(Slurp(win / "Temp" / ("tz" + std::to_string(k))));
    Mark(f, 2);
    {
        // Only the second piece's result fails, so the build stops with work on the first already
        // done. A build that wrote results over tz1 would have lost that part of the source by
        // now.
        auto full = FailIn::File(win / "Temp" / "tz2.out", FileStep::Write, ENOSPC);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    }
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith("Словарь не создан."));
    EXPECT_TRUE(platform.messages[0].text.endsWith(": на диске нет места"));
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Slurp(win / "Temp" / ("tz" + std::to_string(k))), pieces[k - 1]) << k;
    // The room is back: this click builds and the next one saves.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    // Each article appears once and in order, so nothing of the broken build got into the second.
    // The space after "</b>" belongs to the text, hence " one".
    EXPECT_EQ(Slurp(dir / "lexicon.csv"),
              W("Словарь\r\n\"\"\r\n\"Ад\",\" one\"\r\n\"Аз\",\" two\"\r\n\"Ах\",\" six\"\r\n"));
}

TEST_F(RobustWindowTest, AnOutputThatIsTheSourceKeepsTheSourceAsBak) {
    const QString told =
        "Конечный файл совпадает с исходным, поэтому исходный файл "
        "сохранён как " +
        Path("lexicon.txt.bak") + ".";
    // One piece: the build writes the output, so it renames the source, and says so after the
    // report; the save writes over its own output.
    MainWindow* f = Open(kSource, "lexicon.txt");
    Mark(f, 1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_TRUE(platform.messages[0].text.endsWith("Конечный файл lexicon.txt"));
    EXPECT_EQ(platform.messages[1].icon, QMessageBox::Information);
    EXPECT_EQ(platform.messages[1].text, told);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), kSource);
    // The save must not rename again: that would put the build's output over the .bak, and the
    // source would be gone. Hence no third message, and the .bak is compared once more.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), kSource);
    EXPECT_EQ(Slurp(dir / "lexicon.txt"),
              W("Словарь\r\nАвва\t отец\r\nАд\t место\r\nАз\t я\r\n\r\n"));
    Settle();

    // Several pieces: the save is the first write over the source.
    platform.messages.clear();
    // Without the first part's .bak, one found later can only come from this part.
    fs::remove(dir / "lexicon.txt.bak");
    f = Open(kSource, "lexicon.txt", 16);
    Mark(f, 1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);  // the report, then the check: markers cut
    EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
    platform.messages.pop_back();
    // The build of several pieces has not yet written over the source, so there is nothing to put
    // aside; the .bak and its message come with the save.
    EXPECT_FALSE(fs::exists(dir / "lexicon.txt.bak"));
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].text, told);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), kSource);
    Settle();
    EXPECT_EQ(app->CurrentMainWindow(), nullptr);
}

// Files the user owns. A read-only output is not replaced: the build fails with the reason and
// changes nothing (root counts a file without any write bit as read-only).
TEST_F(RobustWindowTest, AReadOnlyOutputIsNotReplaced) {
    // In the last case the read-only output is the source itself. The refusal must come before the
    // source is renamed to .bak, for a rename needs rights to the folder, not to the file, and
    // would go through.
    struct Case {
        std::string source, readOnly;
        int type;
    } cases[] = {{"lexicon.htm", "lexicon.txt", Table},
                 {"lexicon.htm", "lexicon.idx", BibleDictionary},
                 {"lexicon.txt", "lexicon.txt", Table}};
    for (const Case& c : cases) {
        platform.messages.clear();
        Spit(dir / c.readOnly, "old");
        // The mode is set after Open, as in the last case Open writes this very file.
        MainWindow* f = Open(kSource, c.source);
        ::chmod((dir / c.readOnly).c_str(), 0444);
        const auto before = Files();
        Mark(f, c.type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 1u) << c.readOnly;
        // The words in brackets tell a read-only file from a folder that refuses new files, where
        // the message ends at "нет доступа".
        EXPECT_EQ(platform.messages[0].text, "Словарь не создан.\nНе удалось записать файл " +
                                                 Path(c.readOnly) +
                                                 ": нет доступа (файл только для чтения)");
        EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
        EXPECT_EQ(Files(), before) << c.readOnly;
        Settle();
        // Removing a file asks for write permission on its folder, not on the file, so the
        // read-only one goes too and the next case starts empty.
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
    }
}

// A StarDict folder with a read-only file: the build fails before anything in the folder
// changes, and the earlier dictionary stays whole, its .ifo and its modes included.
TEST_F(RobustWindowTest, AReadOnlyFileOfAStarDictFolderFailsTheBuildAndChangesNothing) {
    // The number is checked against the entry's text below, so a reordered list stops the test
    // instead of trying another type.
    constexpr int kStarDict = 7;  // the type list's entry
    const fs::path folder = dir / "lexicon.stardict";
    MainWindow* f = Open(kSource, "lexicon.htm");
    Mark(f, kStarDict);
    ASSERT_EQ(Ui(f).outputTypeList->currentText(), "Словарь StarDict");
    // A first build and save make a real dictionary, the one the second build must leave whole.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);  // the files stay
    Settle();
    // The .dict.dz stays writable while the other two become read-only. A build that replaced the
    // files one at a time could have changed it before meeting a refusal, leaving a dictionary
    // whose parts do not match.
    ASSERT_EQ(Names(folder),
              (std::vector<std::string>{"lexicon.dict.dz", "lexicon.idx", "lexicon.ifo"}));
    ::chmod((folder / "lexicon.ifo").c_str(), 0444);
    ::chmod((folder / "lexicon.idx").c_str(), 0444);
    // Joins each file's bytes with its mode, so a file replaced by an equal one with other rights
    // shows as well. The mode is written in decimal: 0444 appears as 292.
    const auto state = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names(folder))
            files[name] = Slurp(folder / name) + " " +
                          std::to_string(static_cast<int>(fs::status(folder / name).permissions()));
        return files;
    };
    const auto before = state();

    platform.messages.clear();
    f = Open(kSource, "lexicon.htm");
    Mark(f, kStarDict);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    // Two files are read-only; the message names one, the .ifo.
    EXPECT_EQ(platform.messages[0].text, "Словарь не создан.\nНе удалось записать файл " +
                                             Path("lexicon.stardict/lexicon.ifo") +
                                             ": нет доступа (файл только для чтения)");
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    EXPECT_EQ(state(), before);
}

// A source another program changed after it was opened: the window asks before writing over
// it, "No" being the default; on "No" nothing is written.
TEST_F(RobustWindowTest, ASourceChangedSinceItWasOpenedIsWrittenOverOnlyOnYes) {
    // The source with a fourth article, so what is on disk differs from what the window loaded.
    const std::string changed = kSource + W("<p><b>Ах</b> ой");
    struct Case {
        // In both cases the output has the source's name, so the build would write over the
        // changed file.
        std::string source;
        int type;
    } cases[] = {{"lexicon.htm", BibleDictionary}, {"lexicon.txt", Table}};
    for (const Case& c : cases) {
        for (bool yes : {false, true}) {
            platform.messages.clear();
            // The answer is queued before the click that asks the question.
            platform.yesNo = {yes};
            MainWindow* f = Open(kSource, c.source);
            Spit(dir / c.source, changed);
            Mark(f, c.type);
            QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
            // "No" gives the question and the failure; "Yes" gives the question and the build's
            // report, after which more may follow, so the number is a lower bound.
            ASSERT_GE(platform.messages.size(), 2u);
            EXPECT_EQ(platform.messages[0].icon, QMessageBox::Question);
            EXPECT_EQ(platform.messages[0].text,
                      "Исходный файл " + Path(c.source) +
                          " изменён другой программой после того, как был открыт. Записать "
                          "поверх него?");
            if (!yes) {
                EXPECT_EQ(platform.messages[1].text,
                          "Словарь не создан.\nИсходный файл " + Path(c.source) +
                              " изменён другой программой после загрузки; он не перезаписан.");
                // No .bak and no other output of the type either: the refusal comes before the
                // first write.
                EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{c.source});
                EXPECT_EQ(Slurp(dir / c.source), changed);
                EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
            } else {
                EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
                // The .bak holds the other program's bytes, not those the window loaded, so
                // agreeing does not lose that change.
                EXPECT_EQ(Slurp(dir / (c.source + ".bak")), changed);
            }
            Settle();
            fs::remove_all(dir.Path());
            fs::create_directory(dir.Path());
        }
    }
}

// A merge whose output name is an earlier file that is not in its list keeps that file and
// says so before the main window opens the merge.
TEST_F(RobustWindowTest, AMergeOverAnEarlierFileKeepsItAndSaysSo) {
    const fs::path folder = dir / "M";
    fs::create_directory(folder);
    Spit(folder / "a.htm", "<body>a</body>");
    Spit(folder / "b.htm", "<body>an earlier b</body>");
    // Started without a file, the program asks for a folder to merge; this is the answer it gets.
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    MergeWindow* m = app->CurrentMergeWindow();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Ui(m).fileList->count(), 2);
    // takeItem() removes the row and hands the item to the caller, who has to delete it. The file
    // b.htm itself stays on disk, now outside the merge.
    delete Ui(m).fileList->takeItem(1);  // b.htm
    // The name is given without an extension; the merge writes b.htm, the file just taken off the
    // list.
    Ui(m).outputNameBox->setText("b");
    m->OkClicked();
    Settle();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(platform.messages[0].text,
              QString::fromStdString("Файл " + (folder / "b.htm").string() +
                                     " уже был; прежний файл сохранён как " +
                                     (folder / "b.htm.bak").string() + "."));
    EXPECT_EQ(Slurp(folder / "b.htm.bak"), "<body>an earlier b</body>");
    ASSERT_NE(app->CurrentMainWindow(), nullptr);
    // The window shows the new b.htm, so the .bak was made before the merge wrote, and the merge
    // was then opened as the source.
    EXPECT_EQ(Ui(app->CurrentMainWindow()).sourceView->Text(), Slurp(folder / "b.htm"));
}

// The settings file as another program may leave it: the program starts with the defaults.
TEST_F(RobustWindowTest, SettingsFileMissingEmptyMalformedOrNotNumbers) {
    const std::string ini = Settings::FilePath().toStdString();
    // The status line shows the number as read. "abc" gives 1, as with no file at all; "2junk"
    // gives 2 from its leading digit; -7 is kept, and then the text has neither left nor right
    // before "ВОЙ". A byte order mark does not hide the first section.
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
        // Removing a file that is not there is no error, so this also serves the first round. The
        // "missing" case then writes nothing, while "empty" writes a file of no bytes.
        fs::remove(ini);
        if (c.content) Spit(ini, *c.content);
        MainWindow* f = Start(dir / "s.htm");
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_TRUE(platform.messages.empty()) << c.what;
        EXPECT_EQ(Ui(f).sourceView->Text(), kSource) << c.what;
        EXPECT_EQ(Ui(f).statusLine->text(), c.status) << c.what;
        // The hand-off is reset whatever the file held.
        EXPECT_EQ(Settings::Read("Common", "File", ""), "*") << c.what;
    }
}

// The user's settings and Qt's kept under `folder` for the life of one object, as when HOME says
// so; both back where they were after it.
class SettingsIn {
  public:
    // The present folders are read in the initialiser list, which runs before the body changes
    // them; read later, they would be the new ones and nothing could be put back. The paths hold
    // for the whole process, so code that opens QSettings afterwards is moved along.
    explicit SettingsIn(const fs::path& folder)
        : ini_(FolderOf(QSettings::IniFormat)), native_(FolderOf(QSettings::NativeFormat)) {
        for (auto format : {QSettings::IniFormat, QSettings::NativeFormat})
            QSettings::setPath(format, QSettings::UserScope,
                               QString::fromStdString(folder.string()));
    }
    ~SettingsIn() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ini_);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, native_);
    }
    // A copy would put the paths back when it ended, while the first object still counts on its
    // own.
    SettingsIn(const SettingsIn&) = delete;
    SettingsIn& operator=(const SettingsIn&) = delete;
    // Qt has setPath() but nothing to ask the path back, so it is taken from the file a QSettings
    // object would use. With an organisation and no application that file lies directly in the
    // folder wanted.
    static QString FolderOf(QSettings::Format format) {
        return QFileInfo(QSettings(format, QSettings::UserScope, "NRK").fileName()).absolutePath();
    }

  private:
    // The folders in force before this object, for the destructor.
    QString ini_, native_;
};

// Everything under `folder`: each path's owner and, for a file, its bytes.
std::map<std::string, std::pair<uid_t, std::string>> Tree(const fs::path& folder) {
    // The owner is kept beside the bytes because a file root had written again with the same
    // contents would otherwise look untouched. lstat() gives a link's own owner, not that of its
    // target.
    std::map<std::string, std::pair<uid_t, std::string>> tree;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        tree[e.path().string()] = {st.st_uid, e.is_regular_file() ? Slurp(e.path()) : ""};
    }
    return tree;
}

// Root started with another user's HOME (as by `sudo -E`): the settings there are read, but
// nothing of root's is made or written in that HOME, not even by Qt's own dialogs; the window
// says where its settings cannot be kept.
TEST_F(RobustWindowTest, SettingsInAnotherUsersHomeAreReadButNeitherMadeNorWritten) {
    // Giving a file to another user is allowed to root alone, so elsewhere the test is skipped,
    // not failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders away";
    Spit(dir / "s.htm", kSource);
    const std::string owner = ": её владелец - другой пользователь";
    // The three homes differ in how much already stands, and the message names the first thing
    // that is not root's to use: the home, its .config or the settings file.
    struct Case {
        const char* what;
        bool config;                     // home/.config stands
        std::optional<std::string> ini;  // home/.config/NRK.ini and what it holds
        std::string refusal;             // with `home` for the home's path
    } cases[] = {
        {"a home without .config", false, std::nullopt,
         "Не удалось использовать папку home" + owner},
        {"the home's .config", true, std::nullopt,
         "Не удалось использовать папку home/.config" + owner},
        {"the home's settings, with a hand-off and the right button", true,
         "[Common]\nFile=" + (dir / "s.htm").string() + "\n[Vorn]\nButton=2\n",
         "Не удалось записать файл home/.config/NRK.ini: его владелец - другой пользователь"},
    };
    for (const Case& c : cases) {
        TempDir home;
        if (c.config) fs::create_directory(home / ".config");
        if (c.ini) Spit(home / ".config" / "NRK.ini", *c.ini);
        // The iterator does not yield the folder it starts from, so the home itself is given away
        // on its own below. This comes after the files are written and before the snapshot, which
        // records the new owner.
        for (const auto& e : fs::recursive_directory_iterator(home.Path()))
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(home.Path().c_str(), 65534, 65534), 0);
        const auto before = Tree(home.Path());
        // Declared after `home`, so it is destroyed first and the paths are back before the
        // temporary folder goes.
        SettingsIn settings(home / ".config");
        // Makes sure the program really looks into this home; otherwise an untouched home would
        // prove nothing.
        ASSERT_EQ(Settings::FilePath().toStdString(), (home / ".config" / "NRK.ini").string());

        platform.messages.clear();
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp");
        if (c.ini)
            app->Main({});  // the hand-off is still read
        else
            app->Main({QString::fromStdString((dir / "s.htm").string())});
        Settle();
        ASSERT_EQ(platform.messages.size(), 1u) << c.what;
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Warning) << c.what;
        std::string refusal = c.refusal;
        // Puts the real path in place of the word "home", four letters long. Each refusal holds
        // the word, so find() has a place to give.
        refusal.replace(refusal.find("home"), 4, home.Path().string());
        EXPECT_EQ(platform.messages[0].text.toStdString(),
                  "Настройки программы не будут сохранены в " +
                      (home / ".config" / "NRK.ini").string() + ".\n" + refusal)
            << c.what;
        MainWindow* f = app->CurrentMainWindow();
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(Ui(f).sourceView->Text(), kSource) << c.what;
        // The right button can only have come from the home's file, which shows that its settings
        // are read though they cannot be written.
        EXPECT_EQ(Ui(f).statusLine->text(), c.ini ? " 2: Контекстное меню по ПРАВОЙ кнопке"
                                                  : " 1: Контекстное меню по ЛЕВОЙ кнопке")
            << c.what;
        // A change of the popup button, Qt's file dialog, the windows' places kept at the end.
        Settings::Write("Vorn", "Button", "1");
        { QFileDialog dialog; }
        // The program must end while `settings` is in force and before the trees are compared, as
        // it writes its windows' places on the way out.
        app.reset();
        Settle();
        EXPECT_EQ(Tree(home.Path()), before) << c.what;
        // Qt's dialogs keep their state under QtProject; its file now lies in the program's
        // folder, out of the other user's home.
        EXPECT_TRUE(QSettings(QSettings::UserScope, "QtProject")
                        .fileName()
                        .startsWith(QString::fromStdString(win.Path().string())))
            << c.what;
    }
}

// The .doc is not among the kinds a merge takes, so the list is empty. OK must still work on no
// rows and give the page's head and end, with the folder's name as the title and nothing between
// but line ends.
TEST_F(RobustWindowTest, MergeFolderWithoutMatchingFilesGivesTheFrameAlone) {
    const fs::path folder = dir / "Пусто";
    fs::create_directory(folder);
    Spit(folder / "notes.doc", "x");
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    MergeWindow* m = app->CurrentMergeWindow();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Ui(m).fileList->count(), 0);
    m->OkClicked();
    Settle();
    MainWindow* f = app->CurrentMainWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(Ui(f).sourceView->Text(),
              W("<html><title>Пусто</title><body>\r\n\r\n</body></html>\r\n"));
    EXPECT_EQ(Slurp(folder / "notes.doc"), "x");
}

TEST_F(RobustWindowTest, TruncatedAndDeeplyNestedRtfInTheMergeWindow) {
    const fs::path folder = dir / "R";
    fs::create_directory(folder);
    // The text stops with two groups open, one of them bold. The merge must still close the tag:
    // the three coded letters come out as "аб<b>в</b>".
    Spit(folder / "a.rtf", "{\\rtf1\\ansi\\ansicpg1251 \\'e0\\'e1{\\b \\'e2");
    std::string deep = "{\\rtf1 top ";
    // Five thousand groups, one in another and none closed, to show that depth neither stops the
    // program nor brings an error.
    for (int i = 0; i < 5000; ++i) deep += "{x";
    Spit(folder / "b.rtf", deep + "deep");
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    MergeWindow* m = app->CurrentMergeWindow();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Ui(m).fileList->count(), 2);
    // The preview reads each file before the merge does, so both ways of reading meet the damaged
    // text.
    for (int row : {0, 1}) {
        Ui(m).fileList->setCurrentRow(row);
        m->ShowSelectedFile();
        EXPECT_FALSE(m->PreviewShowsHint()) << row;
    }
    m->OkClicked();
    Settle();
    MainWindow* f = app->CurrentMainWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    const std::string merged = Ui(f).sourceView->Text();
    EXPECT_NE(merged.find(W("аб<b>в</b>")), std::string::npos) << U(merged.substr(0, 80));
    EXPECT_NE(merged.find("top xxx"), std::string::npos);
    // The outer groups come through, but the word behind all 5000 does not: text nested that deep
    // is left out of the merge.
    EXPECT_EQ(merged.find("deep"), std::string::npos);
}

// What the window takes from the user is Unicode: a character Windows-1251 lacks is refused at
// the box, and in the view (pasted, say) it stops the build before anything is written.
TEST_F(RobustWindowTest, CharactersTheCodePageCannotHold) {
    Spit(dir / "ω.htm", kSource);
    MainWindow* f = Start(dir / "ω.htm");  // a file name is no document text
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(Ui(f).sourceView->Text(), kSource);
    Mark(f, 1);
    Ui(f).startMarkerBox->setPlainText(QString::fromUtf8("<p>ω"));  // as if typed
    // The box still holds what Mark() set: the refused text does not get in even in part, though
    // its "<p>" alone would have been fine.
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p><b>");
    Ui(f).sourceView->append(QString::fromUtf8("ω"));  // as if pasted
    // Taken after the view changed but before the build, so the comparison is about what the build
    // does.
    const auto before = Files();
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    // One message means no report came: the build stopped at the text. It names the character by
    // its code, U+03C9, since the code page has none for it.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(platform.messages[0].text,
              "В тексте есть символ, которого нет в кодировке Windows-1251.\n"
              "символ U+03C9 не входит в кодировку Windows-1251");
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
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
    ASSERT_NE(app->CurrentMergeWindow(), nullptr);
    // 0x3C9 is 3 * 256 + 201 = 969. Written as a reference, the name keeps to characters the code
    // page has, and HTML still shows the letter.
    EXPECT_EQ(Ui(app->CurrentMergeWindow()).nameBox->Text(), "&#969;");
}

// A failure that is none of the program's own (too little memory, a file system error of the
// library) reaches the message box in Russian, naming the source or the path; the program's own
// messages are shown as they are.
TEST_F(RobustWindowTest, FailuresOfTheSystemAreShownInRussianWithTheFile) {
    MainWindow* f = Open(kSource);
    ASSERT_TRUE(f);
    const QString source = Path("lexicon.htm");
    platform.messages.clear();
    // Called directly, so memory need not really run out. bad_alloc carries no path, which is why
    // the message falls back on the window's source.
    test::WindowControls::ReportFailure(f, "Словарь не создан.", std::bad_alloc());
    // This error brings its own path and code, so the message names /ro/Temp, not the source, and
    // both the action and the reason are put into Russian.
    test::WindowControls::ReportFailure(
        f, "Словарь не сохранён.",
        fs::filesystem_error("cannot create directories", "/ro/Temp",
                             std::error_code(EROFS, std::generic_category())));
    // FileError comes with its path, action and reason already worded, and the text below shows
    // them joined unchanged under the heading.
    test::WindowControls::ReportFailure(
        f, "Словарь не создан.", FileError(dir / "lexicon.htm", "записать файл", "нет доступа"));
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
