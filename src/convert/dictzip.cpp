#include "convert/dictzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

namespace dravik {
namespace {

constexpr unsigned char kFlagHeaderCrc = 2, kFlagExtra = 4, kFlagName = 8, kFlagComment = 16;
constexpr size_t kFixedHeader = 10;

void Put16(std::string& out, size_t at, size_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Append32(std::string& out, uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
size_t Get16(std::string_view in, size_t at) {
    return static_cast<unsigned char>(in[at]) | static_cast<unsigned char>(in[at + 1]) << 8;
}

// Deflates chunks, each on its own (no match reaches into the chunk before), as a run of
// blocks none of which ends the stream, then an empty stored block: the next chunk starts on a
// byte with nothing carried over, as after zlib's full flush, so that a reader of the table
// inflates any chunk alone and a gzip reader inflates them all as one stream. The blocks are
// made by libdeflate (see kLevel); every chunk is inflated once by zlib, which finds its last
// block, whose end-of-stream bit is then cleared, and checks that it gives back the chunk's
// data.
class Deflater {
  public:
    Deflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {
        if (!compressor_) throw std::bad_alloc();
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) {
            libdeflate_free_compressor(compressor_);
            throw std::runtime_error("zlib: inflateInit2 failed");
        }
    }
    ~Deflater() {
        libdeflate_free_compressor(compressor_);
        inflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates `in` to the end of `out`; returns the bytes added. The deflate goes to a buffer of
    // the deflater's own, so that `out` grows by what the chunk takes only.
    size_t Chunk(std::string_view in, std::string& out) {
        const size_t bound = libdeflate_deflate_compress_bound(compressor_, in.size());
        if (buffer_.size() < bound + kMarker) buffer_.resize(bound + kMarker);
        const size_t size =
            libdeflate_deflate_compress(compressor_, in.data(), in.size(), buffer_.data(), bound);
        if (size == 0) throw std::runtime_error("dictzip: deflate failed");
        const size_t end = Unfinish(in, buffer_.data(), size);
        out.append(reinterpret_cast<const char*>(buffer_.data()), end);
        return end;
    }

  private:
    // libdeflate's level 4: on dictionary text (94 MB of a glossary's HTML, one thread) 2.5%
    // larger than zlib's default level in a fifth of its time; libdeflate's level 6 is 0.4%
    // smaller than zlib's in a third, level 3 3.6% larger in 0.18 of it, level 1 16% larger.
    static constexpr int kLevel = 4;
    // What the empty stored block may add: a byte for its header, and its two lengths.
    static constexpr size_t kMarker = 5;

    // Makes the `size` bytes at `bytes`, a whole raw deflate stream of `in`, a flushed part of a
    // stream that goes on, and returns their new size. Room for kMarker more bytes follows.
    size_t Unfinish(std::string_view in, unsigned char* bytes, size_t size) {
        if (inflateReset(&z_) != Z_OK) throw std::runtime_error("zlib: inflateReset failed");
        if (inflated_.size() < in.size() + 1) inflated_.resize(in.size() + 1);
        z_.next_in = bytes;
        z_.avail_in = static_cast<uInt>(size);
        z_.next_out = inflated_.data();
        z_.avail_out = static_cast<uInt>(in.size() + 1);
        size_t header = 0;  // the bit where the block being inflated starts
        bool ended = false;
        for (;;) {
            // Stops at the end of each block, the bits of its last byte not yet used known; 64:
            // that block was the last.
            if (inflate(&z_, Z_BLOCK) != Z_OK) break;
            if ((z_.data_type & 192) == 192) {
                ended = true;
                break;
            }
            if (z_.data_type & 128)
                header = static_cast<size_t>(z_.next_in - bytes) * 8 -
                         static_cast<size_t>(z_.data_type & 7);
            else if (z_.avail_in == 0 || z_.avail_out == 0)
                break;
        }
        const size_t inflated = in.size() + 1 - z_.avail_out;
        if (!ended || z_.avail_in != 0 || inflated != in.size() ||
            (!in.empty() && std::memcmp(in.data(), inflated_.data(), in.size()) != 0))
            throw std::runtime_error("dictzip: a deflated chunk does not inflate to its data");
        // The last block's header starts with its end-of-stream bit.
        bytes[header / 8] = static_cast<unsigned char>(bytes[header / 8] & ~(1u << (header % 8)));
        // The bits of the last byte after the block's end are made 0; when at least 3 of them
        // are left, they are the stored block's header, which is followed by the next byte.
        const unsigned spare = static_cast<unsigned>(z_.data_type & 7);
        bytes[size - 1] = static_cast<unsigned char>(bytes[size - 1] & (0xFFu >> spare));
        size_t end = size;
        if (spare < 3) bytes[end++] = 0;
        for (unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) bytes[end++] = b;
        return end;
    }

    libdeflate_compressor* compressor_;
    z_stream z_{};
    std::vector<unsigned char> buffer_;    // the chunk deflated
    std::vector<unsigned char> inflated_;  // of the chunk being checked
};

// The stream's last block, which comes after the chunks and belongs to none: an empty block of
// the fixed codes with its end-of-stream bit, then the rest of its byte.
constexpr std::string_view kStreamEnd("\x03\x00", 2);

uint32_t Crc32(std::string_view data) {
    return static_cast<uint32_t>(
        crc32_z(crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

[[noreturn]] void NotDictzip(const std::string& why) {
    throw std::runtime_error("не файл dictzip: " + why);
}

}  // namespace

namespace {

// Threads deflating at most, the caller's own among them, for `threads` (0: one per processor).
size_t ThreadsFor(int threads) {
    return threads > 0 ? static_cast<size_t>(threads)
                       : std::max<size_t>(1, std::thread::hardware_concurrency());
}

// The gzip header of a dictzip file whose table holds `count` chunks of `chunk` bytes, the
// sizes of the deflated chunks left zero (see PutSizes).
std::string DictzipHead(size_t chunk, size_t count) {
    const size_t extra = 10 + 2 * count;  // SI1 SI2 LEN VER CHLEN CHCNT and the sizes
    std::string out = "\x1f\x8b\x08";
    out.push_back(static_cast<char>(kFlagExtra));
    out.append(4, '\0');    // no time
    out.push_back('\x00');  // no extra flags: the default level
    out.push_back('\x03');  // Unix
    out.append(2 + extra, '\0');
    Put16(out, kFixedHeader, extra);
    out[kFixedHeader + 2] = 'R';
    out[kFixedHeader + 3] = 'A';
    Put16(out, kFixedHeader + 4, extra - 4);
    Put16(out, kFixedHeader + 6, 1);
    Put16(out, kFixedHeader + 8, chunk);
    Put16(out, kFixedHeader + 10, count);
    return out;
}

void PutSizes(std::string& head, const std::vector<size_t>& sizes) {
    for (size_t i = 0; i < sizes.size(); ++i) Put16(head, kFixedHeader + 12 + 2 * i, sizes[i]);
}

// Deflates the `count` chunks of `data` (whole ones, but for the data's last) to the end of
// `out` and returns their deflated sizes; with `crc`, also the CRC-32 of `data`. Each chunk is
// deflated by a stream of its own, so chunks can be deflated side by side and the bytes do not
// depend on how many threads there are: at most `jobs` (ThreadsFor), the caller's among them.
std::vector<size_t> DeflateChunks(std::string_view data, size_t chunk, size_t count, int jobs,
                                  std::string& out, uint32_t* crc) {
    const size_t threads = std::clamp<size_t>(ThreadsFor(jobs), 1, std::max<size_t>(1, count / 4));
    struct Part {
        std::string bytes;
        std::vector<size_t> sizes;
        uint32_t crc = 0;
        uint64_t length = 0;
        std::exception_ptr error;
    };
    std::vector<Part> parts(threads);
    auto work = [&](size_t t) {
        Part& part = parts[t];
        try {
            const size_t from = count * t / threads, to = count * (t + 1) / threads;
            const std::string_view span =
                data.substr(std::min(data.size(), from * chunk), (to - from) * chunk);
            if (crc) part.crc = Crc32(span);
            part.length = span.size();
            part.bytes.reserve(span.size() / 3 + 64);
            Deflater deflater;
            for (size_t i = from; i < to; ++i)
                part.sizes.push_back(deflater.Chunk(
                    data.substr(std::min(data.size(), i * chunk), chunk), part.bytes));
        } catch (...) {
            part.error = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t) workers.emplace_back(work, t);
    work(0);
    for (auto& w : workers) w.join();

    std::vector<size_t> sizes;
    sizes.reserve(count);
    if (crc) *crc = Crc32({});
    for (const Part& part : parts) {
        if (part.error) std::rethrow_exception(part.error);
        for (size_t size : part.sizes) {
            // A chunk of at most 65535 bytes deflates to a little more at the very worst; the
            // table's field holds it for the usual chunk length.
            if (size > 0xFFFF) throw std::length_error("dictzip: a chunk deflated too large");
            sizes.push_back(size);
        }
        out += part.bytes;
        if (crc)
            *crc = static_cast<uint32_t>(
                crc32_combine(*crc, part.crc, static_cast<z_off_t>(part.length)));
    }
    return sizes;
}

}  // namespace

std::string DictzipCompress(std::string_view data, size_t chunk, int threads) {
    if (chunk == 0 || chunk > 0xFFFF) throw std::invalid_argument("dictzip: bad chunk length");
    const size_t count = std::max<size_t>(1, (data.size() + chunk - 1) / chunk);
    if (count > kDictzipMaxChunks)
        throw DictzipTooLarge("dictzip: " + std::to_string(data.size()) +
                              " bytes need more chunks than its table holds");
    std::string out = DictzipHead(chunk, count);
    out.reserve(data.size() / 3 + 64 + 2 * count);
    uint32_t crc = 0;
    const std::vector<size_t> sizes = DeflateChunks(data, chunk, count, threads, out, &crc);
    PutSizes(out, sizes);
    // The stream's last block comes after the chunks and belongs to none: a chunk must inflate
    // as a flushed part of a stream that goes on, as readers of the table inflate it.
    out += kStreamEnd;
    Append32(out, crc);
    Append32(out, data.size() & 0xFFFFFFFFu);
    return out;
}

namespace {

// Chunks a thread deflates at a time: a few, so that many threads have work from a small file.
constexpr size_t kBatchChunks = 4;

}  // namespace

DictzipWriter::DictzipWriter(size_t chunk, int threads, Spill spill)
    : chunk_(chunk),
      batchBytes_(chunk * kBatchChunks),
      threads_(static_cast<int>(ThreadsFor(threads))),
      spill_(std::move(spill)) {
    if (chunk == 0 || chunk > 0xFFFF) throw std::invalid_argument("dictzip: bad chunk length");
}

DictzipWriter::~DictzipWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

void DictzipWriter::Add(std::string_view data) {
    length_ += data.size();
    while (!data.empty()) {
        const size_t n = std::min(data.size(), batchBytes_ - pending_.size());
        pending_.append(data.substr(0, n));
        data.remove_prefix(n);
        if (pending_.size() == batchBytes_) {
            std::string full = Spare(spareData_);
            full.reserve(batchBytes_);
            full.swap(pending_);
            Queue(std::move(full));
        }
    }
}

// A buffer of the batches done with, its memory kept, or a new one: the batches come and go
// without the allocator's threads taking and keeping memory of each.
std::string DictzipWriter::Spare(std::vector<std::string>& spares) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (spares.empty()) return {};
    std::string s = std::move(spares.back());
    spares.pop_back();
    return s;
}

// Hands `data` to the threads; deflates a batch here when several wait already.
void DictzipWriter::Queue(std::string&& data) {
    const size_t count = std::max<size_t>(1, (data.size() + chunk_ - 1) / chunk_);
    chunks_ += count;
    auto batch = std::make_unique<Batch>();
    batch->length = data.size();
    // Too many chunks already: only counted, the table is refused at the end.
    if (chunks_ <= kDictzipMaxChunks) {
        batch->data = std::move(data);
        // Room for the deflated bytes of text, made on this thread: the deflating threads then
        // take little memory of their own.
        batch->bytes = Spare(spareBytes_);
        batch->bytes.reserve(batch->data.size() / 3 + 64);
        batch->sizes.reserve(count);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
    if (threads_ <= 1) {
        DeflateNext(lock);
        lock.unlock();
        SpillDone();
        return;
    }
    // The caller deflates too when the threads fall behind: one thread fewer is started.
    if (workers_.empty())
        for (int t = 1; t < threads_; ++t) workers_.emplace_back([this] { Work(); });
    lock.unlock();
    wake_.notify_one();
    lock.lock();
    while (batches_.size() - next_ > static_cast<size_t>(threads_)) DeflateNext(lock);
    lock.unlock();
    SpillDone();
}

// The bytes of the batches deflated so far, in order, to the spill.
void DictzipWriter::SpillDone() {
    if (!spill_.write) return;
    for (;;) {
        std::string bytes;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (spilledBatches_ >= batches_.size()) return;
            Batch& b = *batches_[spilledBatches_];
            if (!b.done || b.error) return;
            bytes.swap(b.bytes);
        }
        spill_.write(bytes);
        spilled_ += bytes.size();
        ++spilledBatches_;
        bytes.clear();
        const std::lock_guard<std::mutex> lock(mutex_);
        spareBytes_.push_back(std::move(bytes));
    }
}

// Of the spilled bytes from `offset`, a part of at most `most`.
std::string DictzipWriter::ReadSpilled(uint64_t offset, uint64_t most) const {
    constexpr uint64_t kPart = uint64_t{4} << 20;
    std::string part = spill_.read(offset, static_cast<size_t>(std::min(kPart, most)));
    if (part.empty()) throw std::runtime_error("dictzip: the spilled bytes are short");
    return part;
}

void DictzipWriter::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || next_ < batches_.size(); });
        if (stop_) return;
        DeflateNext(lock);
    }
}

// Deflates the first batch no thread has taken, the lock let go meanwhile; false when none.
bool DictzipWriter::DeflateNext(std::unique_lock<std::mutex>& lock) {
    if (next_ >= batches_.size()) return false;
    Batch& b = *batches_[next_++];
    ++working_;
    lock.unlock();
    try {
        const std::string_view data = b.data;
        b.crc = Crc32(data);
        const size_t count = std::max<size_t>(1, (data.size() + chunk_ - 1) / chunk_);
        thread_local Deflater deflater;  // kept by each thread
        for (size_t i = 0; i < count; ++i)
            b.sizes.push_back(
                deflater.Chunk(data.substr(std::min(data.size(), i * chunk_), chunk_), b.bytes));
    } catch (...) {
        b.error = std::current_exception();
    }
    b.data.clear();
    b.deflated = b.bytes.size();
    lock.lock();
    spareData_.push_back(std::move(b.data));
    b.done = true;
    --working_;
    done_.notify_all();
    return true;
}

void DictzipWriter::WaitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (DeflateNext(lock)) {
    }
    done_.wait(lock, [this] { return working_ == 0; });
    for (const auto& batch : batches_)
        if (batch->error) std::rethrow_exception(batch->error);
}

void DictzipWriter::InflateBatch(const Batch& batch, std::string_view bytes,
                                 std::string& out) const {
    out.clear();
    size_t at = 0;
    for (size_t size : batch.sizes) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("zlib: inflateInit2");
        const size_t before = out.size();
        out.resize(before + chunk_ + 1);
        if (at + size > bytes.size()) throw std::runtime_error("dictzip: a chunk is short");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        z.avail_in = static_cast<uInt>(size);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = static_cast<uInt>(chunk_ + 1);
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        out.resize(out.size() - z.avail_out);
        inflateEnd(&z);
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("zlib: inflate failed");
        at += size;
    }
    if (out.size() != batch.length) throw std::runtime_error("dictzip: a chunk inflated wrong");
}

void DictzipWriter::Forget() {
    if (chunks_ > kDictzipMaxChunks)
        throw std::logic_error("DictzipWriter::GiveBack after the table was full");
    const std::lock_guard<std::mutex> lock(mutex_);  // the idle threads look at the batches
    batches_.clear();
    next_ = 0;
    spilledBatches_ = 0;
    spilled_ = 0;
    chunks_ = 0;
    length_ = 0;
    std::string().swap(pending_);
}

std::string DictzipWriter::FinishHead() {
    if (!pending_.empty() || batches_.empty()) Queue(std::move(pending_));
    std::string().swap(pending_);
    WaitAll();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
    std::vector<std::string>().swap(spareData_);
    std::vector<std::string>().swap(spareBytes_);
    if (chunks_ > kDictzipMaxChunks)
        throw DictzipTooLarge("dictzip: " + std::to_string(length_) +
                              " bytes need more chunks than its table holds");
    std::string out = DictzipHead(chunk_, chunks_);
    std::vector<size_t> sizes;
    sizes.reserve(chunks_);
    uint32_t crc = Crc32({});
    for (const auto& batch : batches_) {
        for (size_t size : batch->sizes) {
            if (size > 0xFFFF) throw std::length_error("dictzip: a chunk deflated too large");
            sizes.push_back(size);
        }
        crc = static_cast<uint32_t>(
            crc32_combine(crc, batch->crc, static_cast<z_off_t>(batch->length)));
    }
    PutSizes(out, sizes);
    // The stream's last block comes after the chunks and belongs to none.
    tail_ = kStreamEnd;
    Append32(tail_, crc);
    Append32(tail_, length_ & 0xFFFFFFFFu);
    return out;
}

DictzipReader::DictzipReader(std::string_view file) : file_(file) {
    if (file.size() < kFixedHeader + 2 || static_cast<unsigned char>(file[0]) != 0x1f ||
        static_cast<unsigned char>(file[1]) != 0x8b || file[2] != 8)
        NotDictzip("нет заголовка gzip");
    const auto flags = static_cast<unsigned char>(file[3]);
    if (!(flags & kFlagExtra)) NotDictzip("в заголовке нет таблицы частей");
    const size_t extraLength = Get16(file, kFixedHeader);
    size_t pos = kFixedHeader + 2;
    const size_t extraEnd = pos + extraLength;
    if (extraEnd > file.size()) NotDictzip("заголовок обрезан");
    while (pos + 4 <= extraEnd) {
        const size_t length = Get16(file, pos + 2);
        if (pos + 4 + length > extraEnd) NotDictzip("заголовок испорчен");
        if (file[pos] == 'R' && file[pos + 1] == 'A' && length >= 6) {
            const size_t count = Get16(file, pos + 8);
            if (Get16(file, pos + 4) != 1 || length < 6 + 2 * count)
                NotDictzip("таблица частей испорчена");
            chunkLength_ = Get16(file, pos + 6);
            for (size_t i = 0; i < count; ++i) chunkSizes_.push_back(Get16(file, pos + 10 + 2 * i));
        }
        pos += 4 + length;
    }
    if (chunkLength_ == 0 || chunkSizes_.empty()) NotDictzip("в заголовке нет таблицы частей");
    pos = extraEnd;
    for (unsigned char flag : {kFlagName, kFlagComment}) {
        if (!(flags & flag)) continue;
        const size_t end = file.find('\0', pos);
        if (end == std::string_view::npos) NotDictzip("заголовок обрезан");
        pos = end + 1;
    }
    if (flags & kFlagHeaderCrc) pos += 2;
    for (size_t size : chunkSizes_) {
        chunkOffsets_.push_back(pos);
        pos += size;
    }
    if (pos > file.size()) NotDictzip("файл короче своей таблицы частей");
}

std::string DictzipReader::Chunk(size_t index) const {
    if (index >= chunkOffsets_.size()) throw std::out_of_range("dictzip: no such chunk");
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("zlib: inflateInit2");
    // One byte to spare, so that inflate goes on past the data to the flush marker after it.
    std::string out(chunkLength_ + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file_.data() + chunkOffsets_[index]));
    z.avail_in = static_cast<uInt>(chunkSizes_[index]);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    const bool consumed = z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    // A chunk is a flushed part of a stream that goes on: one holding the stream's end is not
    // read by dictzip's own reader.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || !consumed || out.size() > chunkLength_)
        NotDictzip("часть " + std::to_string(index) + " не распаковывается сама по себе");
    return out;
}

std::string DictzipReader::Read(uint64_t offset, size_t size) const {
    std::string out;
    uint64_t at = offset;
    while (out.size() < size) {
        const size_t index = static_cast<size_t>(at / chunkLength_);
        const std::string chunk = Chunk(index);
        const size_t from = static_cast<size_t>(at % chunkLength_);
        if (from >= chunk.size()) throw std::out_of_range("dictzip: read past the end");
        const size_t take = std::min(size - out.size(), chunk.size() - from);
        out.append(chunk, from, take);
        at += take;
    }
    return out;
}

}  // namespace dravik
