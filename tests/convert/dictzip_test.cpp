#include "convert/dictzip.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>
#include <filesystem>
#include <thread>

#include <random>
#include <string>

namespace dravik {
namespace {

// Text that deflates well and bytes that do not, so that both kinds of chunk are met.
std::string Sample(size_t textBytes, size_t randomBytes) {
    std::string data;
    const std::string words[] = {"словарь ", "article ", "<b>", "</b>", "<br>", "ёж "};
    std::mt19937 rng(7);
    while (data.size() < textBytes) data += words[rng() % 6];
    data.resize(textBytes);
    for (size_t i = 0; i < randomBytes; ++i) data.push_back(static_cast<char>(rng() & 0xFF));
    return data;
}

// The whole file read as any gzip reader reads it.
std::string Gunzip(const std::string& file) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
    z.avail_in = static_cast<uInt>(file.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        char buffer[1 << 15];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END) << "the gzip stream does not end right";
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the gzip stream";
    inflateEnd(&z);
    return out;
}

TEST(Dictzip, EveryChunkInflatesOnItsOwnAndTheWholeIsGzip) {
    // Three and a half chunks of text, then two chunks' worth of random bytes, which deflate to
    // more than they are and must still fit the table.
    const std::string data = Sample(kDictzipChunk * 7 / 2, kDictzipChunk * 2);
    const std::string file = DictzipCompress(data);
    EXPECT_EQ(Gunzip(file), data);

    const DictzipReader reader(file);
    EXPECT_EQ(reader.ChunkLength(), kDictzipChunk);
    ASSERT_EQ(reader.ChunkCount(), (data.size() + kDictzipChunk - 1) / kDictzipChunk);
    for (size_t i = 0; i < reader.ChunkCount(); ++i)
        EXPECT_EQ(reader.Chunk(i), data.substr(i * kDictzipChunk, kDictzipChunk)) << "chunk " << i;

    // Reads inside one chunk, across a boundary, across several, and to the very end.
    const struct {
        size_t offset, size;
    } reads[] = {{0, 1},
                 {kDictzipChunk - 3, 6},
                 {kDictzipChunk * 2 + 5, kDictzipChunk * 2},
                 {data.size() - 10, 10},
                 {kDictzipChunk, kDictzipChunk}};
    for (const auto& r : reads)
        EXPECT_EQ(reader.Read(r.offset, r.size), data.substr(r.offset, r.size))
            << r.offset << "+" << r.size;
}

TEST(Dictzip, ManyChunksDeflatedSideBySideMakeOneStream) {
    // Enough chunks for every thread to take several: the parts must join into one gzip stream
    // with one CRC, and each chunk still inflate on its own.
    const std::string data = Sample(300 * 1000 + 17, 5000);
    const std::string file = DictzipCompress(data, 1000);
    EXPECT_EQ(Gunzip(file), data);
    const DictzipReader reader(file);
    ASSERT_EQ(reader.ChunkCount(), 306u);
    for (size_t i = 0; i < reader.ChunkCount(); ++i)
        ASSERT_EQ(reader.Chunk(i), data.substr(i * 1000, 1000)) << "chunk " << i;
}

TEST(Dictzip, SmallAndEmptyDataAndOtherChunkLengths) {
    for (const size_t chunk : {size_t{1}, size_t{100}, size_t{65535}}) {
        for (const std::string& data : {std::string(), std::string("a"), Sample(1000, 300)}) {
            const std::string file = DictzipCompress(data, chunk);
            EXPECT_EQ(Gunzip(file), data) << chunk;
            EXPECT_EQ(file, DictzipCompress(data, chunk)) << "the same data, other bytes";
            const DictzipReader reader(file);
            EXPECT_EQ(reader.ChunkLength(), chunk);
            if (!data.empty()) {
                EXPECT_EQ(reader.Read(0, data.size()), data) << chunk;
            }
        }
    }
}

TEST(Dictzip, DataPastTheTableIsRefusedAndAPlainGzipIsNoDictzip) {
    EXPECT_NO_THROW(DictzipCompress(std::string(kDictzipMaxChunks, 'x'), 1));
    EXPECT_THROW(DictzipCompress(std::string(kDictzipMaxChunks + 1, 'x'), 1), DictzipTooLarge);
    // 58315-byte chunks reach a little more than 1.9 GB.
    EXPECT_GT(kDictzipMaxChunks * kDictzipChunk, size_t{1900} * 1000 * 1000);

    // An ordinary gzip file, as zlib writes it: no table.
    std::string plain(64, '\0');
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("abc"));
    z.avail_in = 3;
    z.next_out = reinterpret_cast<Bytef*>(plain.data());
    z.avail_out = static_cast<uInt>(plain.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    plain.resize(plain.size() - z.avail_out);
    deflateEnd(&z);
    EXPECT_EQ(Gunzip(plain), "abc");
    EXPECT_THROW(DictzipReader{plain}, std::runtime_error);
    EXPECT_THROW(DictzipReader(std::string_view("not gzip")), std::runtime_error);
}

// Where a writer's deflated bytes wait for the table: a string standing in for a file.
struct SpillFile {
    std::string bytes;
    DictzipWriter::Spill Spill() {
        return {[this](std::string_view b) { bytes += b; },
                [this](uint64_t at, size_t size) { return bytes.substr(at, size); }};
    }
};

// Data given a part at a time makes the file of the data whole, wherever the parts end (inside
// a chunk, at its end, at the end of a batch a thread deflates, or with nothing at all), on any
// number of threads, its deflated bytes held or spilled as they come.
TEST(Dictzip, AFileWrittenInPartsIsThatOfTheWholeData) {
    const size_t chunk = 100;
    const size_t batch = 8 * std::max(1u, std::thread::hardware_concurrency()) * chunk;
    std::string text;
    for (int i = 0; text.size() < 3 * batch + 157; ++i)
        text += "word " + std::to_string(i * 7919 % 1000) + (i % 9 ? " " : "\n");
    for (size_t size : {size_t{0}, size_t{1}, chunk - 1, chunk, chunk + 1, 4 * chunk - 1, 4 * chunk,
                        4 * chunk + 1, batch - 1, batch, batch + 1, 3 * batch + 157}) {
        const std::string_view data = std::string_view(text).substr(0, size);
        const std::string want = DictzipCompress(data, chunk);
        for (int threads : {1, 3, 0}) {
            for (bool spilled : {false, true}) {
                for (size_t part : {size_t{1}, size_t{7}, chunk, batch, size + 1}) {
                    if (part == 1 && size > 2 * chunk) continue;  // a byte at a time: short ones
                    SpillFile spill;
                    DictzipWriter writer(chunk, threads,
                                         spilled ? spill.Spill() : DictzipWriter::Spill{});
                    for (size_t at = 0; at < size; at += part) writer.Add(data.substr(at, part));
                    EXPECT_EQ(writer.Length(), size);
                    std::string got;
                    writer.Finish([&](std::string_view bytes) { got += bytes; });
                    ASSERT_EQ(got, want) << size << " bytes in parts of " << part << ", " << threads
                                         << " threads, spilled " << spilled;
                }
            }
        }
    }
}

// What a writer took comes back whole, from its chunks held or spilled, and the writer then
// makes the file of what it is given afterwards only.
TEST(Dictzip, AWriterGivesBackWhatItTook) {
    const size_t chunk = 64;
    const std::string data = Sample(chunk * 41 + 5, chunk * 3);
    for (size_t size : {size_t{0}, size_t{10}, chunk * 4, data.size()}) {
        for (bool spilled : {false, true}) {
            SpillFile spill;
            DictzipWriter writer(chunk, 2, spilled ? spill.Spill() : DictzipWriter::Spill{});
            for (size_t at = 0; at < size; at += 50)
                writer.Add(std::string_view(data).substr(at, std::min<size_t>(50, size - at)));
            std::string back;
            writer.GiveBack([&](std::string_view b) { back += b; });
            EXPECT_EQ(back, data.substr(0, size)) << size << " spilled " << spilled;
            EXPECT_EQ(writer.Length(), 0u);
            if (spilled) continue;  // the spill is the caller's to drop with the writer
            writer.Add("after");
            std::string file;
            writer.Finish([&](std::string_view b) { file += b; });
            EXPECT_EQ(file, DictzipCompress("after", chunk));
        }
    }
}

// The threads of this process now.
size_t LiveThreads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Chunks whose deflate takes several blocks (text, then bytes that do not deflate, then text
// again) or one stored block: each still ends on a byte with the empty stored block that
// readers of the table look for, inflates on its own, and the whole is one gzip stream.
TEST(Dictzip, ChunksOfSeveralBlocksAndOfStoredOnesEndOnAByte) {
    std::string data;
    for (size_t i = 0; i < 4; ++i) {
        data += Sample(20000 + 977 * i, 9000 + 131 * i);
        data += Sample(kDictzipChunk - (29000 + 977 * i + 131 * i), 0);
    }
    data += Sample(0, kDictzipChunk);  // a chunk of random bytes
    data += Sample(3, 0);              // and a last one of three bytes
    for (const size_t chunk : {kDictzipChunk, size_t{4096}}) {
        const std::string file = DictzipCompress(data, chunk);
        EXPECT_EQ(Gunzip(file), data);
        const DictzipReader reader(file);
        ASSERT_EQ(reader.ChunkCount(), (data.size() + chunk - 1) / chunk);
        for (size_t i = 0; i < reader.ChunkCount(); ++i)
            ASSERT_EQ(reader.Chunk(i), data.substr(i * chunk, chunk)) << chunk << ": chunk " << i;
        // Each chunk's last bytes, found by the sizes of the table: an empty stored block
        // (LEN 0, NLEN 0xFFFF).
        const auto get16 = [&](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(file[at]) |
                                       static_cast<unsigned char>(file[at + 1]) << 8);
        };
        size_t end = 12 + get16(10);
        for (size_t i = 0; i < reader.ChunkCount(); ++i) {
            end += get16(22 + 2 * i);
            EXPECT_EQ(file.substr(end - 4, 4), std::string("\0\0\xFF\xFF", 4))
                << chunk << ": chunk " << i;
        }
        EXPECT_EQ(end + 10, file.size()) << "the stream's end block and the trailer follow";
    }
}

// One thread, two or three deflate the same bytes; the writer never has more threads of its
// own than it was given, the caller's among them: with one, none at all.
TEST(Dictzip, NoMoreThreadsThanGivenAndTheSameBytesForAny) {
    const size_t chunk = 1000;
    const std::string data = Sample(chunk * 200 + 33, chunk * 7);
    const std::string want = DictzipCompress(data, chunk, 1);
    EXPECT_EQ(Gunzip(want), data);
    for (int threads : {1, 2, 3}) {
        EXPECT_EQ(DictzipCompress(data, chunk, threads), want) << threads;
        const size_t before = LiveThreads();
        DictzipWriter writer(chunk, threads);
        for (size_t at = 0; at < data.size(); at += 4999)
            writer.Add(std::string_view(data).substr(at, 4999));
        // Started with the first batch, the threads stay until Finish.
        EXPECT_LE(LiveThreads(), before + static_cast<size_t>(threads) - 1) << threads;
        std::string got;
        writer.Finish([&](std::string_view b) { got += b; });
        EXPECT_EQ(got, want) << threads;
    }
}

}  // namespace
}  // namespace dravik
