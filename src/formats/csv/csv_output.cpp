#include "formats/csv/csv_output.h"

#include <utility>

namespace dravik {

CsvOutput::CsvOutput(ArticleWriterSetup setup)
    : TextFileOutput(UnicodeOutput::Csv, ".csv", std::move(setup)) {}

}  // namespace dravik
