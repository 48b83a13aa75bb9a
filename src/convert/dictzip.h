// Dictzip: a gzip file whose header carries a table of independently compressed chunks (the
// "RA" extra field), so that a reader can inflate any part without reading what comes before.
// Any gzip reader reads it as an ordinary gzip file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The usual chunk of dictzip files: its deflated form always fits the table's 16-bit sizes.
inline constexpr size_t kDictzipChunk = 58315;
// The table has room for this many chunks (its field is at most 65535 bytes).
inline constexpr size_t kDictzipMaxChunks = (65535 - 10) / 2;

// Data too large for one table of chunks.
class DictzipTooLarge : public std::length_error {
  public:
    using std::length_error::length_error;
};

// The gzip file of `data`, cut into chunks of `chunk` bytes (1..65535), each deflated at the
// best compression with the stream flushed after it; the stream's end follows the last chunk. The
// header's time is 0 and it names no file, so the same data always gives the same bytes. Throws
// DictzipTooLarge when `data` needs more than kDictzipMaxChunks chunks.
std::string DictzipCompress(std::string_view data, size_t chunk = kDictzipChunk);

// A dictzip file opened for reading parts of it: the header and its table are checked at once
// (std::runtime_error when it is no dictzip file).
class DictzipReader {
  public:
    explicit DictzipReader(std::string_view file);
    size_t ChunkLength() const { return chunkLength_; }
    size_t ChunkCount() const { return chunkOffsets_.size(); }
    // The inflated bytes of one chunk, read from that chunk's own bytes only.
    std::string Chunk(size_t index) const;
    // `size` bytes of the data from `offset`, inflating only the chunks they lie in.
    std::string Read(uint64_t offset, size_t size) const;

  private:
    std::string_view file_;
    size_t chunkLength_ = 0;
    std::vector<size_t> chunkOffsets_;  // where each chunk's deflated bytes start
    std::vector<size_t> chunkSizes_;
};

}  // namespace dravik
