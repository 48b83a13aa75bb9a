// "Назад" and Esc in review: the window is as it was before the build, the files the build made
// are gone, the files it wrote over hold their old bytes, and the next build writes the same.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <map>

#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

class BackFromReviewTest : public WindowTest {
  protected:
    // The files of the source folder and the piece folder, the kept copies left out.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const fs::path& folder : {dir.Path(), win / "Temp"})
            if (fs::exists(folder))
                for (const auto& e : fs::recursive_directory_iterator(folder))
                    if (e.is_regular_file() && !e.path().filename().string().starts_with("undo."))
                        files[e.path().string()] = Slurp(e.path());
        return files;
    }
    static QPushButton* BackButton(MainWindow* f) {
        for (auto* b : f->findChildren<QPushButton*>())
            if (b->text() == kBackCaption) return b;
        return nullptr;
    }
    // What the window shows while marking.
    struct Shown {
        std::string view, name, start, end, title;
        int type, piece, typeCount;
        bool pieceList, nameEnabled, buildEnabled;
        bool operator==(const Shown&) const = default;
    };
    Shown Marking(MainWindow* f) {
        return {Ui(f).sourceView->Text(),
                Ui(f).nameBox->Text(),
                Ui(f).startMarkerBox->Text(),
                Ui(f).endMarkerBox->Text(),
                Ui(f).titleCaption->text().toStdString(),
                Ui(f).outputTypeList->currentIndex(),
                app->State().CurPiece,
                Ui(f).outputTypeList->count(),
                !Ui(f).pieceList->isHidden(),
                Ui(f).nameBox->isEnabled(),
                Ui(f).buildButton->isEnabled()};
    }
};

TEST_F(BackFromReviewTest, BackReturnsToMarkingAndTheNextBuildWritesTheSame) {
    const std::string source = "<p><b>A</b> one two three<p><b>B</b> six<p><b>C</b> x";
    struct Case {
        int type;
        size_t pieceSize;
        int way;  // 0: "Назад"; 1: Esc in the view; 2: Esc in the type list
    };
    const Case cases[] = {{BibleDictionary, kPieceSize, 1},
                          {BibleDictionary, 20, 2},
                          {Table, kPieceSize, 0},
                          {Table, 20, 1},
                          {Csv, kPieceSize, 1},
                          {Csv, 20, 0},
                          {Dsl, kPieceSize, 0},
                          {Dsl, 20, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.pieceSize == 20 ? " several" : " one") + " way " +
                     std::to_string(c.way));
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        fs::remove_all(win / "Temp");
        MainWindow* f = Open(source, "lexicon.htm", c.pieceSize);
        if (c.pieceSize == 20) {
            ASSERT_EQ(Ui(f).pieceList->count(), 3);
            f->SwitchToPiece(1);
        }
        // An edit in the view before the build is part of what the build takes.
        Ui(f).sourceView->SetText(Ui(f).sourceView->Text() + "!");
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(c.type);
        Settle();
        const Shown before = Marking(f);
        Written();  // the piece the switch left, as the build first writes it
        const auto filesBefore = Files();

        platform.messages.clear();
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        std::vector<QString> told;
        for (const auto& m : platform.messages) told.push_back(m.text);
        ASSERT_TRUE(BackButton(f) && BackButton(f)->isVisible());
        const auto built = Files();
        if (c.way == 0)
            QTest::mouseClick(BackButton(f), Qt::LeftButton);
        else
            QTest::keyClick(
                c.way == 1 ? static_cast<QWidget*>(Ui(f).sourceView) : Ui(f).outputTypeList,
                Qt::Key_Escape);
        Settle();
        EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
        EXPECT_FALSE(BackButton(f)->isVisible());
        EXPECT_TRUE(Ui(f).removeTagsButton->isHidden());
        EXPECT_EQ(Ui(f).outputTypeList->itemText(0).toStdString(),
                  std::string(OutputOf(0).caption));
        EXPECT_TRUE(Marking(f) == before);
        EXPECT_EQ(Files(), filesBefore);

        platform.messages.clear();
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        // The same report and the same backup named: the backup of the first build is gone.
        ASSERT_EQ(platform.messages.size(), told.size());
        for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(platform.messages[i].text, told[i]);
        EXPECT_EQ(Files(), built);
        app.reset();
        Settle();
        // Leaving the program drops the kept copies.
        for (const std::string& name : Names(win / "Temp"))
            EXPECT_FALSE(name.starts_with("undo.")) << name;
    }
}

// An output another program wrote in review stays, and the box names it.
TEST_F(BackFromReviewTest, AnOutputAnotherProgramChangedInReviewIsNamedAndLeftAlone) {
    MainWindow* f = Open("<p><b>A</b> one<p><b>B</b> two");
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    Ui(f).outputTypeList->setCurrentIndex(Table);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    Spit(dir / "lexicon.txt", "another program's table, longer than the build's");
    platform.messages.clear();
    QTest::mouseClick(BackButton(f), Qt::LeftButton);
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(platform.messages[0].text.endsWith(
        QString::fromStdString("\n" + (dir / "lexicon.txt").string())));
    EXPECT_EQ(Slurp(dir / "lexicon.txt"), "another program's table, longer than the build's");
}

}  // namespace
}  // namespace dravik::test
