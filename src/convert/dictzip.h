// Dictzip: a gzip file whose header carries a table of independently compressed chunks (the
// "RA" extra field), so that a reader can inflate any part without reading what comes before.
// Any gzip reader reads it as an ordinary gzip file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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

// The gzip file of `data`, cut into chunks of `chunk` bytes (1..65535), each deflated on its own
// and ending on a byte with an empty stored block, as after zlib's full flush; the stream's end
// follows the last chunk. The header's time is 0 and it names no file, so the same data always
// gives the same bytes, deflated on at most `threads` threads, the caller's among them (0: one
// per processor). Throws DictzipTooLarge when `data` needs more than kDictzipMaxChunks chunks.
std::string DictzipCompress(std::string_view data, size_t chunk = kDictzipChunk, int threads = 0);

// The file of DictzipCompress made from data given a part at a time: whole chunks are deflated
// as they come, on threads of the writer's own, while the caller goes on making the data; only
// their deflated bytes are kept, and of the data not yet deflated a few batches at most (when
// more is waiting, Add deflates a batch itself). The bytes are those of DictzipCompress of all
// the parts joined, for any number of threads.
class DictzipWriter {
  public:
    // Where the deflated bytes may go while more data comes, so that they are not held: `write`
    // takes them in order, `read` gives back `size` of them from `offset`. Both are called on
    // the thread that calls Add, Finish and GiveBack.
    struct Spill {
        std::function<void(std::string_view)> write;
        std::function<std::string(uint64_t offset, size_t size)> read;
    };

    // At most `threads` deflating at once (0: one per processor): the writer starts one fewer,
    // and Add deflates a batch itself when they fall behind; with 1, Add deflates every batch
    // and no thread is started.
    explicit DictzipWriter(size_t chunk = kDictzipChunk, int threads = 0, Spill spill = {});
    ~DictzipWriter();
    DictzipWriter(const DictzipWriter&) = delete;
    DictzipWriter& operator=(const DictzipWriter&) = delete;

    void Add(std::string_view data);
    // The bytes taken so far.
    uint64_t Length() const { return length_; }
    // Gives the file's bytes to `out` in order, in a few parts, once every chunk is deflated.
    // Throws DictzipTooLarge when the data needs more chunks than the table holds, and what a
    // deflate threw.
    template <typename Out>
    void Finish(const Out& out) {
        const std::string head = FinishHead();
        out(std::string_view(head));
        for (uint64_t at = 0; at < spilled_;) {
            const std::string part = ReadSpilled(at, spilled_ - at);
            out(std::string_view(part));
            at += part.size();
        }
        for (size_t i = spilledBatches_; i < batches_.size(); ++i)
            out(std::string_view(batches_[i]->bytes));
        out(std::string_view(tail_));
    }
    // Gives the data taken so far back to `out` in order, inflated from the deflated chunks,
    // and forgets it: the writer is then as new. For data that turns out too large for the table.
    template <typename Out>
    void GiveBack(const Out& out) {
        WaitAll();
        std::string data;
        uint64_t at = 0;
        for (size_t i = 0; i < batches_.size(); ++i) {
            const Batch& batch = *batches_[i];
            if (i < spilledBatches_) {
                InflateBatch(batch, spill_.read(at, static_cast<size_t>(batch.deflated)), data);
                at += batch.deflated;
            } else {
                InflateBatch(batch, batch.bytes, data);
            }
            out(std::string_view(data));
        }
        out(std::string_view(pending_));
        Forget();
    }

  private:
    // A part of the data deflated by one thread: whole chunks, but for the data's last.
    struct Batch {
        std::string data;           // until it is deflated
        std::string bytes;          // until they are spilled
        std::vector<size_t> sizes;  // of each chunk
        uint32_t crc = 0;           // of `data`
        uint64_t length = 0;        // of `data`
        uint64_t deflated = 0;      // of `bytes`
        bool done = false;
        std::exception_ptr error;
    };
    void Queue(std::string&& data);
    void Work();
    bool DeflateNext(std::unique_lock<std::mutex>& lock);
    void SpillDone();
    std::string Spare(std::vector<std::string>& spares);
    std::string ReadSpilled(uint64_t offset, uint64_t most) const;
    void WaitAll();
    void InflateBatch(const Batch& batch, std::string_view bytes, std::string& out) const;
    void Forget();
    std::string FinishHead();

    size_t chunk_;
    size_t batchBytes_;
    int threads_;
    Spill spill_;
    std::string pending_;  // not yet queued: less than a batch
    std::vector<std::unique_ptr<Batch>> batches_;
    size_t chunks_ = 0;  // of the batches queued
    uint64_t length_ = 0;
    size_t spilledBatches_ = 0;  // the first batches, whose bytes went to the spill
    uint64_t spilled_ = 0;       // their bytes
    std::string tail_;
    // The deflating threads, started with the first batch, and what they share.
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::string> spareData_, spareBytes_;  // buffers of batches done with
    size_t next_ = 0;                                  // the first batch no thread has taken
    size_t working_ = 0;                               // batches taken and not yet deflated
    bool stop_ = false;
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
