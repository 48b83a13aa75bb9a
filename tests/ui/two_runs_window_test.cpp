// The window beside another copy of the program: its build, its save and its merge claim the
// files they write while they run, and refuse beside a run that holds one, touching nothing.
// A source that is only shown is not claimed.
#include <QComboBox>
#include <QPushButton>

#include "builder/output_types.h"
#include "ui/box_edit.h"
#include "ui/merge_window.h"
#include "ui_support.h"
#include "workspace/file_claims.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

// In Windows-1251 each letter is one byte, so the second article begins at byte 20: 6 for
// "<p><b>", 5 for the headword, 4 for "</b>" and 5 for the text with its space. The index checked
// after the save depends on this.
const std::string kSource = W("<p><b>Аарон</b> брат<p><b>Ад</b> место");

// The tests compare whole messages, so `file` must be spelled as the window spells it: the test
// folder joined with the name.
QString Busy(const fs::path& file) {
    return QString::fromStdString("Файл " + file.string() +
                                  " сейчас собирает другая копия программы");
}

class TwoRunsWindowTest : public WindowTest {
  protected:
    // `entry` is a row of the type list, and the markers are those around the headwords in
    // kSource.
    void Mark(MainWindow* f, int entry) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(entry);
    }
    // Another run's claim on `file`.
    static FileClaims Held(const fs::path& file, bool written = true) {
        // The first argument lists files to be written, the second files only read. The claim
        // lasts as long as the returned object, so a bare Held(...) in EXPECT_NO_THROW is a probe:
        // it takes the claim and drops it within the statement.
        const fs::path one[] = {file};
        return written ? FileClaims(one) : FileClaims({}, one);
    }
};

TEST_F(TwoRunsWindowTest, ABuildBesideARunHoldingItsFilesRefusesAndCanBeRunAfter) {
    // The Unicode entries follow those of Outputs() in the type list, hence the sum.
    const int unicodeCsv = static_cast<int>(Outputs().size()) + UnicodeOutputRow("csv");
    // Entry 0 writes over lexicon.htm, so even a reader's claim on it (last row) stops the build.
    // Entry 1 only reads the source and writes lexicon.txt, so there it takes a writer's claim on
    // the source.
    struct Case {
        const char* what;
        int entry;
        const char* held;
        bool heldWritten;
    } cases[] = {
        {"the Bible program's .htm, the source itself", 0, "lexicon.htm", true},
        {"the Bible program's index", 0, "lexicon.idx", true},
        {"the table's file", 1, "lexicon.txt", true},
        {"the source, which another run writes over", 1, "lexicon.htm", true},
        {"a Unicode output's file", unicodeCsv, "lexicon.csv", true},
        {"the source, which another run builds from", 0, "lexicon.htm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names(dir.Path())) fs::remove_all(dir / name);
        platform.messages.clear();
        MainWindow* f = Open(kSource);
        Mark(f, c.entry);
        // Taken before the claim, so the comparison below also shows that the claim itself leaves
        // no file in the folder.
        const auto before = FolderBytes(dir.Path());
        // Optional, so that the claim can end in mid-case while the window stays open.
        std::optional<FileClaims> held(Held(dir / c.held, c.heldWritten));
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(platform.messages[0].text, "Словарь не создан.\n" + Busy(dir / c.held));
        EXPECT_EQ(FolderBytes(dir.Path()), before);
        EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
        EXPECT_TRUE(Ui(f).nameBox->isEnabled());

        // The other run over, the same build runs, and lets go of its files at its end.
        held.reset();
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        // The window is still in review here, so the build's claims must end with the build, not
        // with the window.
        EXPECT_NO_THROW(Held(dir / c.held));
        // The window goes before the next round empties the folder under it.
        app.reset();
        Settle();
    }
}

TEST_F(TwoRunsWindowTest, ASaveBesideARunHoldingItsFileRefusesAndTheWindowStays) {
    MainWindow* f = Open(kSource);
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    const auto built = FolderBytes(dir.Path());
    // Drops what the build reported, so that the count below is of the refusal alone.
    platform.messages.clear();
    {
        // One held file is enough: lexicon.htm stays free, yet the save must leave both as built.
        const FileClaims held = Held(dir / "lexicon.idx");
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        Settle();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, "Словарь не сохранён.\n" + Busy(dir / "lexicon.idx"));
        EXPECT_EQ(FolderBytes(dir.Path()), built);
        ASSERT_EQ(app->CurrentMainWindow(), f);
    }
    // The claim ended with the block above, so the same click now saves and closes the window.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    Settle();
    EXPECT_EQ(app->CurrentMainWindow(), nullptr);
    // After the title come pairs of headword and byte offset of its article in kSource, 0 and 20.
    EXPECT_EQ(Slurp(dir / "lexicon.idx"), W("Словарь\r\nАарон\r\n0\r\nАд\r\n20\r\n\r\n"));
}

// Showing a source, or a build under review, claims nothing: another program may write the
// files meanwhile, and the window's own question about a changed source stays for that.
TEST_F(TwoRunsWindowTest, AShownSourceAndABuildUnderReviewClaimNothing) {
    MainWindow* f = Open(kSource);
    EXPECT_NO_THROW(Held(dir / "lexicon.htm"));
    Mark(f, 0);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_NO_THROW(Held(dir / "lexicon.htm"));
    EXPECT_NO_THROW(Held(dir / "lexicon.idx"));
}

TEST_F(TwoRunsWindowTest, AMergeIntoAFileAnotherRunHoldsRefusesAndTheWindowStays) {
    const fs::path folder = dir / "Словарь";
    fs::create_directories(folder);
    Spit(folder / "a.htm", kSource);
    platform.folders = {QString::fromStdString(folder.string())};
    // Open() would pass a source as the argument; with none, the program asks for a folder and
    // gets the one queued above.
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    MergeWindow* m = app->CurrentMergeWindow();
    ASSERT_NE(m, nullptr);
    {
        // The claimed file does not exist yet; neither the claim nor the refused merge may create
        // it.
        const FileClaims held = Held(folder / "Словарь.htm");
        m->OkClicked();
        Settle();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].title, "Слияние файлов");
        EXPECT_EQ(platform.messages[0].text, Busy(folder / "Словарь.htm"));
        EXPECT_FALSE(fs::exists(folder / "Словарь.htm"));
        EXPECT_EQ(app->CurrentMergeWindow(), m);
    }
    m->OkClicked();
    Settle();
    EXPECT_TRUE(fs::exists(folder / "Словарь.htm"));
    EXPECT_NE(app->CurrentMainWindow(), nullptr);
}

}  // namespace
}  // namespace dravik::test
