// The Unicode table: NAME.txt beside the source, a line an article, "heading TAB text" in UTF-8
// with the text's line ends, tabs and backslashes escaped (TableEscape).
#pragma once

#include "formats/unicode/text_file_output.h"

namespace dravik {

class TableOutput : public TextFileOutput {
  public:
    explicit TableOutput(ArticleWriterSetup setup);
};

}  // namespace dravik
