/*
 * Fixes the base text file output to CSV and hands the constructor's cell choice to each new
 * writer.
 */
#include "formats/csv/csv_output.h"

#include <utility>

namespace dravik {

CsvOutput::CsvOutput(ArticleWriterSetup setup, bool textCells)
    : TextFileOutput(UnicodeOutput::Csv, ".csv", std::move(setup)), textCells_(textCells) {}

UnicodeWriter CsvOutput::NewWriter() const {
    return UnicodeWriter(UnicodeOutput::Csv, textCells_);
}

}  // namespace dravik
