// The Unicode CSV: NAME.csv beside the source, in UTF-8, a header row "headword,definition" and
// a row an article of two quoted fields (CsvField).
#pragma once

#include "formats/unicode/text_file_output.h"

namespace dravik {

class CsvOutput : public TextFileOutput {
  public:
    explicit CsvOutput(ArticleWriterSetup setup);
};

}  // namespace dravik
