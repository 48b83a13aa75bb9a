// The window on sources that are not regular files, by each road a source comes in: the
// argument, the hand-off and the file dialog. A pipe must not hold the window back.
#include <sys/stat.h>

#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

class SpecialSourcesWindowTest : public WindowTest {};

TEST_F(SpecialSourcesWindowTest, DevicesAndPipesAreRefusedOnEveryRoadIn) {
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0600), 0);
    struct Source {
        fs::path path;
        QString reason;
    } sources[] = {
        {"/dev/zero", "это устройство, а не файл"},
        {dir / "pipe.htm", "это канал, а не файл"},
    };
    enum Road { Argument, HandOff, Dialog };
    for (const Source& s : sources) {
        for (Road road : {Argument, HandOff, Dialog}) {
            platform.messages.clear();
            const QString path = QString::fromStdString(s.path.string());
            app = std::make_unique<Application>(
                platform, QString::fromStdString(win.Path().string()), "Temp");
            if (road == HandOff) Settings::Write("Common", "File", path);
            if (road == Dialog) platform.files = {path};  // the folder dialog is cancelled first
            app->Main(road == Argument ? QStringList{path} : QStringList{});
            Settle();
            ASSERT_EQ(platform.messages.size(), 1u) << s.path << " " << road;
            EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
            EXPECT_EQ(platform.messages[0].text, "Файл не открыт: " + path +
                                                     "\nНе удалось прочитать файл " + path + ": " +
                                                     s.reason);
            MainWindow* f = app->CurrentMainWindow();
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->isVisible());
            EXPECT_TRUE(Ui(f).sourceView->IsEmpty());
            EXPECT_EQ(Settings::Read("Common", "File", ""), "*");
        }
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"pipe.htm"});
}

}  // namespace
}  // namespace dravik::test
