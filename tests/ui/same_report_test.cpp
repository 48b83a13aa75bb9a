// The window and dravik-cli build run one build driver: for the same source and marking they give
// the same report and the same check, for an exact output and a Unicode one, for a build that
// found articles and for one that found none.
#include <QComboBox>
#include <QPushButton>
#include <QStringList>

#include "builder/output_types.h"
#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

// The lines of a message box, the two times of the report made alike.
std::vector<std::string> Lines(const QString& text) {
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split("\r\n")) {
        std::string l = line.toStdString();
        for (const std::string time : {"Обработка начата в ", "Окончена в "})
            if (l.starts_with(time)) l = time;
        lines.push_back(l);
    }
    return lines;
}

// What dravik-cli printed, its lines as Lines makes them.
std::vector<std::string> Printed(const std::string& out) {
    std::string text = out;
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    if (crlf.ends_with("\r\n")) crlf.resize(crlf.size() - 2);
    return Lines(QString::fromStdString(crlf));
}

class SameReportTest : public WindowTest {
  protected:
    void Clean() {
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().filename() != "lexicon.htm") fs::remove_all(e.path());
    }
};

TEST_F(SameReportTest, TheWindowShowsWhatTheCommandLinePrints) {
    // Two articles of one heading (a finding of the check) and, in the last source, UTF-16LE
    // with a stray last byte (the load's finding).
    const std::string cp1251 =
        W("<html><body><p><b>colour</b> один\r\n<p><b>colour</b> два\r\n<p><b>Ёлка</b> "
          "дерево</body></html>");
    std::string badByte = "\xFF\xFE";
    for (char ch : std::string("<html><body><p><b>colour</b> one\r\n<p><b>tree</b> wood"))
        badByte += std::string{ch, '\0'};
    badByte += "x";
    struct Case {
        const char* what;
        std::string source;
        const char* type;  // --type
        bool unicode;      // an entry after the exact ones (--unicode where the row asks it)
        const char* start;
        bool found;  // the markers find articles
    };
    const Case cases[] = {
        {"bible", cp1251, "bible", false, "<p><b>", true},
        {"exact dsl", cp1251, "dsl", false, "<p><b>", true},
        {"unicode table", cp1251, "table", true, "<p><b>", true},
        {"stardict", cp1251, "stardict", true, "<p><b>", true},
        {"exact table, nothing found, a bad byte", badByte, "table", false, "<p><i>", false},
        {"unicode dsl, nothing found, a bad byte", badByte, "dsl", true, "<p><i>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<OutputId> id;
        if (c.unicode)
            id = OutputId::UnicodeOutput(UnicodeOutputRow(c.type));
        else
            for (const OutputForm& output : Outputs())
                if (output.option == c.type) id = OutputId::ExactOutput(output.type);
        ASSERT_TRUE(id);
        const int entry = id->Entry();
        platform.messages.clear();
        Clean();
        MainWindow* f = Open(c.source);
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText(c.start);
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(entry);
        ASSERT_TRUE(Ui(f).buildButton->isEnabled());
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_FALSE(platform.messages.empty());
        EXPECT_EQ(platform.messages[0].title, "Словарь");
        std::vector<std::string> shown = Lines(platform.messages[0].text);
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown.back().starts_with("Статей не найдено"), !c.found) << shown.back();
        // The command line leaves out the report's last line of a build that wrote nothing: its
        // refusal says it.
        if (!c.found) shown.pop_back();
        std::vector<std::string> check;
        for (const FakePlatform::Shown& m : platform.messages)
            if (m.title == "Проверка сборки") check = Lines(m.text);
        EXPECT_FALSE(check.empty());
        shown.insert(shown.end(), check.begin(), check.end());
        app.reset();
        Settle();

        Clean();
        Spit(dir / "lexicon.htm", c.source);  // as the window found it
        std::vector<std::string> args = {"build",   (dir / "lexicon.htm").string(),
                                         "--name",  "Словарь",
                                         "--start", c.start,
                                         "--end",   "</b>",
                                         "--type",  c.type};
        if (c.unicode && UnicodeOutputAt(id->Row()).withUnicodeFlag) args.push_back("--unicode");
        const fs::path runs = win / "cli";
        fs::create_directories(runs);
        const CliRun run = RunCli(args, runs);
        EXPECT_EQ(run.rc == 0, c.found) << run.err;
        EXPECT_EQ(Printed(run.out), shown);
    }
}

}  // namespace
}  // namespace dravik::test
