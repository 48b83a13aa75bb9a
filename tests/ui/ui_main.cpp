// The window tests run in one QApplication, offscreen, with settings and piece folders of their
// own.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/program_setup.h"
#include "workspace/piece_store.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string home = dravik::MakePrivateFolder("dravik-ui-test-").string();
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    dravik::SetUpProgram();  // as the program does
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
