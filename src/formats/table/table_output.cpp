/*
 * Sets up the shared text output for tables with a ".txt" extension.
 */
#include "formats/table/table_output.h"

#include <utility>

namespace dravik {

TableOutput::TableOutput(ArticleWriterSetup setup)
    : TextFileOutput(UnicodeOutput::Table, ".txt", std::move(setup)) {}

}  // namespace dravik
