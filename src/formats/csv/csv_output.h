// The Unicode CSV: NAME.csv beside the source, in UTF-8, a header row "headword,definition" and
// a row an article of two quoted fields (CsvField; with `textCells` a field that spreadsheets
// would read as a formula written as text).
#pragma once

#include "formats/unicode/text_file_output.h"

namespace dravik {

class CsvOutput : public TextFileOutput {
  public:
    explicit CsvOutput(ArticleWriterSetup setup, bool textCells = false);
    // The fields, headings and articles, that begin as a formula (CsvFormulaLike): after Finish,
    // those of every article.
    using TextFileOutput::FormulaCells;

  protected:
    UnicodeWriter NewWriter() const override;

  private:
    bool textCells_;
};

}  // namespace dravik
