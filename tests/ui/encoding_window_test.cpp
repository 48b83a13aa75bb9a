// The main window on a source that is not in Windows-1251.
#include <QLabel>

#include "ui_support.h"

namespace dravik {
namespace {
using test::W;

class EncodingWindowTest : public test::WindowTest {};

TEST_F(EncodingWindowTest, TheViewHoldsTheConvertedTextAndTheCaptionNamesTheEncoding) {
    auto* f = Open("<p><b>Альфа</b> α ≈ β");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Txt->Text(), W("<p><b>Альфа</b> ") + "&#945; &#8776; &#946;");
    EXPECT_EQ(f->Label4->text().toStdString(), "lexicon.htm в " + dir.Path().string() + " (UTF-8)");

    f = Open(W("<p><b>Альфа</b> буква"));
    EXPECT_EQ(f->Label4->text().toStdString(), "lexicon.htm в " + dir.Path().string());
}

}  // namespace
}  // namespace dravik
