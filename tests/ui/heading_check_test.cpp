// The check of a Unicode build in the window: the lines on headings readers skip or cut show as
// the command line prints them.
#include <QComboBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "builder/output_types.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

// A heading of 257 characters, one of 103 with commas, and a short one.
std::string LongSource() {
    // The counts expected below rest on these lengths: 95 letters plus the 8 characters of ", ccc,
    // d" make 103, so two headings pass 100 while only the one of 257 passes 256. Its letters are
    // ASCII, so it is also 257 bytes long, over the 255 of StarDict.
    return W("<html><body><p><b>" + std::string(257, 'a') + "</b> длинный\r\n<p><b>" +
             std::string(95, 'b') +
             ", ccc, d</b> с запятыми\r\n<p><b>слово</b> текст"
             "</body></html>");
}

class HeadingCheckTest : public WindowTest {};

TEST_F(HeadingCheckTest, TheWindowShowsTheReadersLimitsAsTheCommandLine) {
    // The line is what both the window and the command line must show for the type. Its count is 1
    // because the heading of 103 stays under either limit; the example is cut to 60 letters and an
    // ellipsis.
    struct Case {
        const char* type;
        std::string line;
    } cases[] = {
        {"dsl", "Заголовков длиннее 256 знаков (GoldenDict их пропускает): 1, например: «" +
                    std::string(60, 'a') + "…»"},
        {"mdict", "Заголовков длиннее 256 знаков (GoldenDict их пропускает): 1, например: «" +
                      std::string(60, 'a') + "…»"},
        {"stardict",
         "Заголовков укорочено до 255 байт: 1, например: «" + std::string(60, 'a') + "…»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The messages outlive a pass, and the checks below index them from 0.
        platform.messages.clear();
        MainWindow* f = Open(LongSource());
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(
            OutputId::UnicodeOutput(UnicodeOutputRow(c.type)).Entry());
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_GE(platform.messages.size(), 2u);
        EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
        const std::string shown = platform.messages[1].text.toStdString();
        EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
        EXPECT_NE(shown.find("Заголовков длиннее 100 знаков: 2"), std::string::npos) << shown;
        // The window goes before its files do, so f is dangling from here on. The sweep keeps only
        // the source, so that the command line builds from the same file without meeting the
        // output of the window's build.
        app.reset();
        Settle();
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().filename() != "lexicon.htm") fs::remove_all(e.path());

        const fs::path runs = win / "cli";
        fs::create_directories(runs);
        std::vector<std::string> args = {"build",   (dir / "lexicon.htm").string(),
                                         "--name",  "Словарь",
                                         "--start", "<p><b>",
                                         "--end",   "</b>",
                                         "--type",  c.type};
        if (UnicodeOutputAt(UnicodeOutputRow(c.type)).withUnicodeFlag) args.push_back("--unicode");
        const CliRun run = RunCli(args, runs);
        ASSERT_EQ(run.rc, 0) << run.err;
        // The added line end requires the printed line to stop right after the example.
        EXPECT_NE(run.out.find(c.line + "\n"), std::string::npos) << run.out;
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().filename() != "lexicon.htm") fs::remove_all(e.path());
    }
}

}  // namespace
}  // namespace dravik::test
