// The dictd database: NAME.index and NAME.dict.dz, as the servers of the DICT protocol read
// them (its entries of the database's own 00-database-* headings included).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/article_writer.h"

namespace dravik {

std::unique_ptr<ArticleWriter> MakeDictdWriter(const ArticleWriterSetup& setup);

// A number as the index writes offsets and lengths: base 64, most significant digit first, in
// the digits A-Z a-z 0-9 + /, with no padding ("A" for 0).
std::string DictdNumber(uint64_t n);

}  // namespace dravik
