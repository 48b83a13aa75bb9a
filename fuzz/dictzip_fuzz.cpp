// Dictzip on fuzzed data and chunk lengths: every chunk inflates on its own to its part of the
// data, the whole inflates as one gzip stream, and the file is the same deflated on one thread
// or on three, whole or given to the writer in parts.
//
// Input: two bytes of the chunk length (little-endian, taken as 1 to 58315, the usual chunk:
// the longest whose deflate always fits the table), one byte of the part length the writer is
// given (1 to 256), then the data, which takes the rest.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/dictzip.h"
#include "fuzz_support.h"

namespace dravik {
namespace {

// The whole file as a gzip reader inflates it; false when it is no single gzip stream.
bool Gunzip(const std::string& file, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data()));
    z.avail_in = static_cast<uInt>(file.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        char buffer[1 << 14];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace dravik;
    if (size < 3) return 0;
    const size_t chunk = 1 + (static_cast<size_t>(bytes[0] | bytes[1] << 8) % kDictzipChunk);
    const size_t part = 1 + bytes[2];
    const std::string_view data = fuzz::Bytes(bytes + 3, size - 3);
    if ((data.size() + chunk - 1) / chunk > kDictzipMaxChunks) return 0;

    const std::string file = DictzipCompress(data, chunk, 1);
    std::string whole;
    DRAVIK_FUZZ_CHECK(Gunzip(file, whole));
    DRAVIK_FUZZ_CHECK(whole == data);
    const DictzipReader reader(file);
    DRAVIK_FUZZ_CHECK(reader.ChunkLength() == chunk);
    DRAVIK_FUZZ_CHECK(reader.ChunkCount() ==
                      std::max<size_t>(1, (data.size() + chunk - 1) / chunk));
    for (size_t i = 0; i < reader.ChunkCount(); ++i)
        DRAVIK_FUZZ_CHECK(reader.Chunk(i) == data.substr(std::min(data.size(), i * chunk), chunk));

    DRAVIK_FUZZ_CHECK(DictzipCompress(data, chunk, 3) == file);
    DictzipWriter writer(chunk, 3);
    for (size_t at = 0; at < data.size(); at += part) writer.Add(data.substr(at, part));
    std::string parts;
    writer.Finish([&](std::string_view b) { parts += b; });
    DRAVIK_FUZZ_CHECK(parts == file);
    return 0;
}
