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

// The file of DictzipCompress made from data given a part at a time: whole chunks are deflated
// as they come, on several threads, and only their deflated bytes are kept. The bytes are those
// of DictzipCompress of all the parts joined.
class DictzipWriter {
  public:
    explicit DictzipWriter(size_t chunk = kDictzipChunk);
    void Add(std::string_view data);
    // The bytes taken so far.
    uint64_t Length() const { return length_; }
    // Gives the file's bytes to `out` in order, in a few parts. Throws DictzipTooLarge when the
    // data needs more chunks than the table holds.
    template <typename Out>
    void Finish(const Out& out) {
        const std::string head = FinishHead();
        out(std::string_view(head));
        for (const std::string& part : deflated_) out(std::string_view(part));
        out(std::string_view(tail_));
    }

  private:
    void Deflate(std::string_view data);
    std::string FinishHead();
    size_t chunk_;
    std::string pending_;                // not yet deflated: less than a batch of chunks
    std::vector<std::string> deflated_;  // each batch's chunks, deflated
    std::vector<size_t> sizes_;          // of each chunk
    uint32_t crc_ = 0;
    uint64_t length_ = 0;
    std::string tail_;
};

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
