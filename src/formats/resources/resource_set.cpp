#include "formats/resources/resource_set.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <utility>

#include "text/plain_text.h"

namespace dravik {
namespace fs = std::filesystem;
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Standard base64, blanks skipped, "=" padding optional; none for a character outside it.
std::optional<std::string> Base64Decode(std::string_view s) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (char c : s) {
        if (IsBlank(c)) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        if (padded) return std::nullopt;  // text after the padding
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            return std::nullopt;
        bits = bits << 6 | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16 & 0xFF);
            out += static_cast<char>(bits >> 8 & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;
    if (count == 2) out += static_cast<char>(bits >> 4 & 0xFF);
    if (count == 3) {
        out += static_cast<char>(bits >> 10 & 0xFF);
        out += static_cast<char>(bits >> 2 & 0xFF);
    }
    return out;
}

// The ending a reader knows the content of a media type by.
std::string ExtensionOf(std::string_view mediaType) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {"image/png", "png"},
        {"image/jpeg", "jpg"},
        {"image/jpg", "jpg"},
        {"image/gif", "gif"},
        {"image/bmp", "bmp"},
        {"image/webp", "webp"},
        {"image/svg+xml", "svg"},
        {"image/x-icon", "ico"},
        {"audio/mpeg", "mp3"},
        {"audio/mp3", "mp3"},
        {"audio/wav", "wav"},
        {"audio/x-wav", "wav"},
        {"audio/ogg", "ogg"},
        {"audio/x-spx", "spx"},
    }};
    std::string type;
    for (char c : mediaType) type += Lower(c);
    for (const auto& [name, ext] : kTypes)
        if (type == name) return std::string(ext);
    return "bin";
}

ResourceReference ReadData(std::string_view rest) {
    ResourceReference r;
    r.kind = ResourceReference::Bad;
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return r;
    std::string_view meta = rest.substr(0, comma);
    const std::string_view payload = rest.substr(comma + 1);
    bool base64 = false;
    if (meta.size() >= 7) {
        std::string tail;
        for (char c : meta.substr(meta.size() - 7)) tail += Lower(c);
        if (tail == ";base64") {
            base64 = true;
            meta.remove_suffix(7);
        }
    }
    const std::string_view type = meta.substr(0, meta.find(';'));
    if (base64) {
        // Its characters may come percent-encoded too, as a URL may carry them.
        auto bytes = Base64Decode(PercentDecoded(payload));
        if (!bytes) return r;
        r.bytes = std::move(*bytes);
    } else {
        r.bytes = PercentDecoded(payload);
    }
    r.kind = ResourceReference::Data;
    r.extension = ExtensionOf(type);
    return r;
}

// A 64-bit hash of the bytes (FNV-1a with a final mix), the same on every computer.
uint64_t Hash(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}
std::string Hex(uint64_t v, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 15];
    return out;
}

bool Reserved(std::string_view stem) {
    std::string s;
    for (char c : stem) s += Lower(c);
    if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
    return s.size() == 4 && (s.starts_with("com") || s.starts_with("lpt")) && s[3] >= '0' &&
           s[3] <= '9';
}

// A name kept as the file has it: lowercase letters, digits, "_", "-", "." only, no "--" (the
// mark of the names made here), not starting with "." or "-", of a name no system reserves.
bool KeptAsItIs(std::string_view name) {
    if (name.empty() || name.size() > 100 || name[0] == '.' || name[0] == '-') return false;
    if (name.back() == '.' || name.find("--") != std::string_view::npos) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    return !Reserved(name.substr(0, name.find('.')));
}

// A Russian letter in Latin ones (lowercase), as names of files are commonly written; any other
// character "_".
std::string_view Translit(uint32_t cp) {
    static constexpr std::array<std::string_view, 32> kLetters{
        "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "j",    "k", "l", "m", "n", "o",  "p",
        "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};
    if (cp >= 0x410 && cp < 0x430) return kLetters[cp - 0x410];
    if (cp >= 0x430 && cp < 0x450) return kLetters[cp - 0x430];
    if (cp == 0x401 || cp == 0x451) return "e";
    return "_";
}

// The name made portable: lowercase Latin letters, digits and "-", Russian letters in Latin
// ones, every run of other characters one "_", at most about 40 of them, "--" and the hash, and
// the file's ending (letters and digits, lowercase, at most 10).
std::string MadeName(std::string_view name, std::string_view hash) {
    std::string_view stem = name, ext;
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    std::string out;
    auto put = [&](std::string_view piece) {
        for (char c : piece) {
            // Runs of other characters are one "_", and "--" never comes from the name.
            if ((c == '_' || c == '-') && !out.empty() && (out.back() == '_' || out.back() == '-'))
                continue;
            out += c;
        }
    };
    for (size_t i = 0; i < stem.size() && out.size() < 40;) {
        const auto b = static_cast<unsigned char>(stem[i]);
        if (b < 0x80) {
            const char l = Lower(stem[i]);
            put(std::string_view(IsAlnum(l) || l == '-' ? &l : "_", 1));
            ++i;
            continue;
        }
        // A character of UTF-8: the Russian letters in Latin ones, any other "_".
        size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        n = std::min(n, stem.size() - i);
        uint32_t cp = 0;
        if (n == 2) cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(stem[i + 1]) & 0x3Fu);
        put(Translit(cp));
        i += n;
    }
    while (!out.empty() && (out.back() == '_' || out.back() == '-')) out.pop_back();
    while (!out.empty() && (out.front() == '_' || out.front() == '-')) out.erase(0, 1);
    if (out.empty()) out = "file";
    out += "--";
    out += hash;
    std::string ending;
    for (char c : ext) {
        if (!IsAlnum(c) || ending.size() >= 10) {
            ending.clear();
            break;
        }
        ending += Lower(c);
    }
    if (!ending.empty()) out += "." + ending;
    return out;
}

// The first 60 bytes of a UTF-8 text, no character cut, and "…".
std::string ShortForm(std::string_view s) {
    size_t end = 60;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return std::string(s.substr(0, end)) + "…";
}

}  // namespace

ResourceReference ReadResourceReference(std::string_view reference) {
    ResourceReference r;
    while (!reference.empty() && IsBlank(reference.front())) reference.remove_prefix(1);
    while (!reference.empty() && IsBlank(reference.back())) reference.remove_suffix(1);
    if (reference.empty() || reference[0] == '#' || reference[0] == '?') return r;
    // A scheme: a letter, then letters, digits, "+", "-", "." up to ":". One letter alone is a
    // drive of Windows ("C:\..."), read as a path.
    size_t colon = 0;
    if (IsAlnum(reference[0]) && !(reference[0] >= '0' && reference[0] <= '9')) {
        size_t i = 1;
        while (i < reference.size() && (IsAlnum(reference[i]) || reference[i] == '+' ||
                                        reference[i] == '-' || reference[i] == '.'))
            ++i;
        if (i < reference.size() && reference[i] == ':' && i > 1) colon = i;
    }
    std::string_view path = reference;
    if (colon) {
        std::string scheme;
        for (char c : reference.substr(0, colon)) scheme += Lower(c);
        const std::string_view rest = reference.substr(colon + 1);
        if (scheme == "data") return ReadData(rest);
        if (scheme != "file") return r;
        path = rest;
        if (path.starts_with("//")) {
            // file://HOST/PATH: only this computer's files (no host, or localhost).
            path.remove_prefix(2);
            const size_t slash = path.find('/');
            std::string host;
            for (char c : path.substr(0, slash)) host += Lower(c);
            if (!host.empty() && host != "localhost") {
                r.kind = ResourceReference::Bad;
                return r;
            }
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
        }
    }
    path = path.substr(0, path.find_first_of("?#"));
    std::string decoded = PercentDecoded(path);
    for (char& c : decoded)
        if (c == '\\') c = '/';
    if (decoded.empty() || decoded.back() == '/' || decoded.find('\0') != std::string::npos) {
        r.kind = decoded.empty() ? ResourceReference::None : ResourceReference::Bad;
        return r;
    }
    r.kind = ResourceReference::Path;
    // A name that holds "%" itself ("a%41.png" on the disk) is tried as written too.
    if (decoded.size() != path.size()) {
        r.literal = path;
        for (char& c : r.literal)
            if (c == '\\') c = '/';
    }
    r.path = std::move(decoded);
    return r;
}

ResourceSet::ResourceSet(const fs::path& sourceFolder)
    : folder_(fs::absolute(sourceFolder).lexically_normal()) {}

std::string ResourceSet::Claim(std::string name, const std::string& key) {
    // A hash shared by two files (never met in practice) gives the later one the next free
    // name, so that no file is stored over another.
    for (int round = 1;; ++round) {
        auto [it, added] = owners_.emplace(name, key);
        if (added || it->second == key) return name;
        const size_t mark = name.find("--");
        const size_t dot = name.rfind('.');
        const bool ending = dot != std::string::npos && (mark == std::string::npos || dot > mark);
        const std::string ext = ending ? name.substr(dot) : "";
        std::string salted = key;
        salted += std::to_string(round);
        name.resize(mark == std::string::npos ? name.size() - ext.size() : mark);
        name += "--";
        name += Hex(Hash(salted), 12);
        name += ext;
    }
}

std::optional<std::string> ResourceSet::Take(std::string_view reference) {
    ResourceReference read = ReadResourceReference(reference);
    std::lock_guard lock(mutex_);
    switch (read.kind) {
        case ResourceReference::None:
            return std::nullopt;
        case ResourceReference::Bad:
            NoteMissing("?" + std::string(reference), reference);
            return std::nullopt;
        case ResourceReference::Data: {
            const std::string hash = Hex(Hash(read.bytes), 16);
            std::string name = Claim("data--" + hash + "." + read.extension, "data:" + hash);
            auto& file = files_[name];
            if (file.name.empty()) {
                file.name = name;
                file.bytes = std::move(read.bytes);
            }
            return name;
        }
        case ResourceReference::Path:
            break;
    }
    auto resolve = [&](const std::string& path) {
        fs::path file(path);
        if (!file.is_absolute()) file = folder_ / file;
        return file.lexically_normal();
    };
    fs::path file = resolve(read.path);
    const std::string key = file.generic_string();
    if (auto it = byPath_.find(key); it != byPath_.end()) {
        if (!it->second) NoteMissing(key, reference);
        return it->second;
    }
    // Only a regular file is carried: a folder, a device or a pipe (which could be read without
    // end) counts as missing.
    std::error_code ec;
    bool regular = fs::is_regular_file(file, ec);
    if (!regular && !read.literal.empty()) {
        fs::path literal = resolve(read.literal);
        if (fs::is_regular_file(literal, ec)) {
            file = std::move(literal);
            regular = true;
        }
    }
    if (!regular) {
        byPath_.emplace(key, std::nullopt);
        NoteMissing(key, reference);
        return std::nullopt;
    }
    const std::string fileKey = file.generic_string();
    fs::path relative = file.lexically_relative(folder_);
    if (relative.empty()) relative = file;
    std::string name = NameOf(file, relative.generic_string());
    name = Claim(std::move(name), fileKey);
    files_.emplace(name, ResourceFile{name, file, {}});
    byPath_.emplace(key, name);
    byPath_.emplace(fileKey, name);
    return name;
}

std::string ResourceSet::NameOf(const fs::path& file, const std::string& relative) {
    std::string base = file.filename().string();
    if (relative == base && KeptAsItIs(base)) return base;
    return MadeName(base, Hex(Hash(relative), 12));
}

void ResourceSet::NoteMissing(const std::string& key, std::string_view reference) {
    // Of the spellings of one path the least is named, whichever article came first.
    auto [it, added] = missing_.emplace(key, reference);
    if (!added && reference < it->second) it->second = reference;
}

std::vector<ResourceFile> ResourceSet::Files() const {
    std::lock_guard lock(mutex_);
    std::vector<ResourceFile> out;
    out.reserve(files_.size());
    for (const auto& [name, file] : files_) out.push_back(file);
    return out;
}

bool ResourceSet::Empty() const {
    std::lock_guard lock(mutex_);
    return files_.empty();
}

ResourceCount ResourceSet::Count() const {
    std::lock_guard lock(mutex_);
    ResourceCount count;
    count.files = files_.size();
    count.missing = missing_.size();
    for (const auto& [key, reference] : missing_) {
        if (count.examples.size() == kResourceExamples) break;
        // A long reference (a broken data: URL) is named by its start.
        count.examples.push_back(reference.size() > 60 ? ShortForm(reference) : reference);
    }
    return count;
}

std::string MissingResourcesLine(const ResourceCount& count) {
    if (!count.missing) return {};
    std::string line =
        "Файлов, на которые ссылаются статьи, но которых нет: " + std::to_string(count.missing) +
        ", например ";
    for (size_t i = 0; i < count.examples.size(); ++i) {
        if (i) line += ", ";
        line += "«" + count.examples[i] + "»";
    }
    if (count.missing > count.examples.size()) line += "…";
    return line;
}

}  // namespace dravik
