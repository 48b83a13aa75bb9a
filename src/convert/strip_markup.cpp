#include "convert/strip_markup.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "workspace/file_store.h"

namespace dravik {
namespace {

// Position of the first byte at or after `from` that is one of the `count` (2 or 4) bytes in
// `set`, or `size`. Sixteen bytes at a time where the processor allows: this scan is most of the
// strip step's work.
size_t NextOf(const char* data, size_t from, size_t size, const char* set, int count) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8(set[0]);
    const __m128i b = _mm_set1_epi8(set[1]);
    const __m128i c = _mm_set1_epi8(set[count > 2 ? 2 : 0]);
    const __m128i d = _mm_set1_epi8(set[count > 3 ? 3 : 0]);
    for (; i + 16 <= size; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
        int mask = _mm_movemask_epi8(hit);
        if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < size; ++i) {
        for (int k = 0; k < count; ++k)
            if (data[i] == set[k]) return i;
    }
    return size;
}

}  // namespace

namespace {

// Strips `bytes` into `out`, which is never longer.
void StripInto(std::string_view bytes, std::string& out) {
    out.resize(bytes.size());
    char* w = out.data();
    const char* data = bytes.data();
    const size_t size = bytes.size();
    static const char kText[4] = {'<', '&', ';', '>'};
    static const char kRunEnd[2] = {';', '>'};
    size_t i = 0;
    while (i < size) {
        // Text: copy up to the next special byte.
        size_t next = NextOf(data, i, size, kText, 4);
        std::memcpy(w, data + i, next - i);
        w += next - i;
        if (next == size) break;
        const char c = data[next];
        i = next + 1;
        if (c == ';' || c == '>') continue;  // a stray end of a run goes
        // Run: everything up to and including the next ";" or ">" goes.
        next = NextOf(data, i, size, kRunEnd, 2);
        i = next == size ? size : next + 1;
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

}  // namespace

std::string StripBytes(std::string_view bytes) {
    std::string out;
    StripInto(bytes, out);
    return out;
}

bool StripMarkupInPlace(std::string& text, const std::filesystem::path& scratchFile) {
    // The stripped text is made in a buffer kept between calls; the text keeps its old bytes
    // when the scratch file cannot be written.
    thread_local std::string out;
    StripInto(text, out);
    try {
        if (!scratchFile.empty()) OverwriteScratch(scratchFile, out);
    } catch (const FileError&) {
        return false;
    }
    text.swap(out);
    if (out.capacity() > (8u << 20)) std::string().swap(out);
    return true;
}

std::optional<std::string> StripMarkup(std::string_view text,
                                       const std::filesystem::path& scratchFile) {
    std::string out(text);
    if (!StripMarkupInPlace(out, scratchFile)) return std::nullopt;
    return out;
}

}  // namespace dravik
