#include <gtest/gtest.h>

#include "platform/program_folder.h"
#include "test_support.h"

namespace dravik::test {
namespace {

TEST(PieceFolderLock, SecondWindowTakesTheNextFreeFolder) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    auto first = std::make_unique<PieceFolderLock>(folder);
    PieceFolderLock second(folder);
    EXPECT_EQ(first->FolderName(), "Temp");
    EXPECT_EQ(second.FolderName(), "Temp2");
    first.reset();  // the first program ends: its folder is free again
    EXPECT_EQ(PieceFolderLock(folder).FolderName(), "Temp");
}

}  // namespace
}  // namespace dravik::test
