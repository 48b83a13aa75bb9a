#include "formats/mdict/mdict_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "text/encoding.h"
#include "text/plain_text.h"
#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;
namespace {

// The next code point of UTF-8 at `i`, and `i` behind it; a byte of no valid sequence stands
// for itself (as U+DC00 + byte, which no key text holds), so that nothing of a key is lost.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > s.size()) {
        ++i;
        return 0xDC00 + c;
    }
    char32_t v = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < length; ++k) {
        if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return 0xDC00 + c;
        }
        v = v << 6 | (b(i + static_cast<size_t>(k)) & 0x3F);
    }
    i += static_cast<size_t>(length);
    return v;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c >= 0xDC80 && c <= 0xDCFF) {
        out.push_back(static_cast<char>(c - 0xDC00));
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-8 as UTF-16LE; a byte of no valid sequence as the replacement character.
std::string Utf16LE(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto unit = [&out](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = NextCodePoint(utf8, i);
        if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

void AppendBig(std::string& out, uint64_t v, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t Adler(std::string_view bytes) {
    uLong a = adler32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB - 1 a call.
    for (size_t at = 0; at < bytes.size(); at += size_t{1} << 30) {
        const size_t n = std::min(bytes.size() - at, size_t{1} << 30);
        a = adler32(a, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
    }
    return static_cast<uint32_t>(a);
}

// A block as the format stores it: zlib's type 2, the Adler-32 of the data, the zlib stream.
// zlib takes and gives at most 4 GiB - 1 a call: a larger block (one article) goes in parts.
std::string PackBlock(std::string_view data) {
    std::string out;
    AppendBig(out, 0x02000000, 4);
    AppendBig(out, Adler(data), 4);
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::bad_alloc();
    size_t at = out.size();
    out.resize(at + deflateBound(&z, static_cast<uLong>(data.size())));
    constexpr size_t kPart = size_t{1} << 30;
    size_t taken = 0;
    int rc = Z_OK;
    do {
        const size_t part = std::min(data.size() - taken, kPart);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + taken));
        z.avail_in = static_cast<uInt>(part);
        taken += part;
        const int flush = taken == data.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            const size_t room = std::min(out.size() - at, kPart);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
            z.avail_out = static_cast<uInt>(room);
            rc = deflate(&z, flush);
            at += room - z.avail_out;
        } while (rc == Z_OK && (z.avail_in > 0 || flush == Z_FINISH));
    } while (rc == Z_OK && taken < data.size());
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate of an MDict block failed");
    out.resize(at);
    return out;
}

// Each of `blocks` packed in place, on `jobs` workers (0: one per processor).
void PackAll(std::vector<std::string>& blocks, int jobs) {
    size_t workers =
        jobs > 0 ? static_cast<size_t>(jobs) : std::max(1u, std::thread::hardware_concurrency());
    workers = std::min(workers, blocks.size());
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t k; (k = next++) < blocks.size();) {
            try {
                blocks[k] = PackBlock(blocks[k]);
            } catch (...) {
                if (!failed.exchange(true)) error = std::current_exception();
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

std::string XmlAttribute(std::string_view text) {
    std::string out;
    AppendMarkupEscaped(text, out);
    return out;
}

void CheckStem(std::string_view stem) {
    if (stem.empty() || stem == "." || stem == ".." ||
        stem.find_first_of("/\\") != std::string_view::npos ||
        stem.find('\0') != std::string_view::npos)
        throw std::invalid_argument("имя файлов словаря MDict не годится: " + std::string(stem));
}

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw FileError(folder, "создать папку", SystemMessage(ec.value()));
    if (!fs::is_directory(folder, ec))
        throw FileError(folder, "создать папку", SystemMessage(ENOTDIR));
}

// The redirect that readers follow: an article's HTML that begins so would be read as one.
constexpr std::string_view kLink = "@@@LINK=";

// Bytes of a partial file for the records of a block: read as asked, or, where the records come
// one behind another in the file (the articles came in the keys' order), a MiB at a time, so
// that a record costs a read of the file only when it lies elsewhere.
class PartReader {
  public:
    explicit PartReader(const FileWriter& file) : file_(file) {}
    std::string_view Read(uint64_t at, uint64_t size) {
        if (at < start_ || at + size > start_ + window_.size()) {
            constexpr uint64_t kWindow = uint64_t{1} << 20;
            const uint64_t length =
                at == end_ ? std::min(std::max(size, kWindow), file_.Size() - at) : size;
            window_ = file_.ReadAt(at, static_cast<size_t>(length));
            start_ = at;
        }
        end_ = at + size;
        return std::string_view(window_).substr(static_cast<size_t>(at - start_),
                                                static_cast<size_t>(size));
    }

  private:
    const FileWriter& file_;
    std::string window_;
    uint64_t start_ = 0, end_ = UINT64_MAX;
};

// A key longer than the index of the blocks holds: refused before anything of it is written.
void CheckKeySize(std::string_view key, size_t units, bool resource) {
    if (units > kMdictMaxKey)
        throw std::length_error("Словарь MDict не создан: " +
                                std::string(resource ? "имя файла для .mdd «" : "заголовок «") +
                                std::string(key.substr(0, 60)) + "…» длиной " +
                                std::to_string(units) + (resource ? " знаков" : " байт") +
                                " длиннее " + std::to_string(kMdictMaxKey) +
                                ", которые вмещает формат; сократите его");
}

constexpr size_t kPendingHtml = size_t{1} << 20;

}  // namespace

std::string MdictFold(std::string_view key, bool strip) {
    std::string out;
    out.reserve(key.size());
    for (size_t i = 0; i < key.size();) {
        const char32_t c = NextCodePoint(key, i);
        if (strip) {
            switch (c) {
                case '(':
                case ')':
                case '.':
                case ',':
                case '-':
                case '&':
                case ' ':
                case '\'':
                case '/':
                case '\\':
                case '@':
                case '_':
                case '$':
                case '!':
                case 0x3001:  // 、
                    continue;
                default:
                    break;
            }
        }
        AppendUtf8(out, c >= 0xDC80 && c <= 0xDCFF ? c : FoldCase(c));
    }
    return out;
}

std::vector<std::string> MdictFindings(const MdictResult& r) {
    std::vector<std::string> lines;
    if (r.foldedAlike > 0)
        lines.push_back("MDict: " + std::to_string(r.foldedAlike) +
                        " заголовков отличаются от других только регистром букв, пробелами или "
                        "знаками препинания; программы MDict показывают их вместе");
    if (r.foldedEmpty > 0)
        lines.push_back("MDict: " + std::to_string(r.foldedEmpty) +
                        " заголовков состоят только из пробелов и знаков препинания; программы "
                        "MDict их не найдут поиском, только в списке");
    if (r.shortTitle)
        lines.emplace_back(
            "MDict: название словаря короче 5 знаков; GoldenDict покажет вместо него "
            "имя файла");
    if (r.duplicateResources > 0)
        lines.push_back("MDict: " + std::to_string(r.duplicateResources) +
                        " файлов для .mdd пропущено: файл с тем же именем уже есть");
    return lines;
}

MdictWriter::MdictWriter(MdictOptions options) : options_(std::move(options)) {
    options_.recordBlock = std::max<size_t>(options_.recordBlock, 1);
    options_.keyBlock = std::max<size_t>(options_.keyBlock, 1);
}

MdictWriter::~MdictWriter() = default;

void MdictWriter::Begin(const fs::path& folder, std::string_view stem) {
    CheckStem(stem);
    if (begun_ || finished_) throw std::logic_error("MdictWriter::Begin twice");
    MakeFolder(folder);
    for (const char* ext : {".mdx", ".mdd"}) {
        const fs::path file = folder / (std::string(stem) + ext);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(file, ec))) CheckReplaceable(file);
    }
    folder_ = folder;
    stem_ = stem;
    html_ = std::make_unique<FileWriter>(folder / (stem_ + ".mdx.html"));
    begun_ = true;
}

void MdictWriter::AddKey(std::vector<Entry>& list, std::string& keys, std::string_view key,
                         bool resource, Entry entry) {
    CheckKeySize(key, resource ? Utf16LE(key).size() / 2 : key.size(), resource);
    entry.key = keys.size();
    entry.keySize = static_cast<uint32_t>(key.size()) & 0x7FFFFFFFu;
    keys += key;
    const std::string f = MdictFold(key, !resource);
    entry.foldedSize = static_cast<uint32_t>(f.size());
    keys += f;
    list.push_back(entry);
}

void MdictWriter::Add(std::string_view heading, std::string_view html,
                      std::span<const std::string> alternates) {
    if (!BeginHtml(heading, alternates)) return;
    AddHtmlPart(html);
    EndHtml();
}

bool MdictWriter::BeginHtml(std::string_view heading, std::span<const std::string> alternates) {
    if (!begun_ || finished_ || open_)
        throw std::logic_error("MdictWriter::Add outside Begin/Finish or inside another");
    std::string key = OneLine(heading);
    if (key.empty()) {
        ++emptyHeadings_;
        return false;
    }
    CheckKeySize(key, key.size(), false);
    openOthers_.clear();
    for (const std::string& a : alternates) {
        std::string one = OneLine(a);
        if (one.empty() || one == key ||
            std::find(openOthers_.begin(), openOthers_.end(), one) != openOthers_.end())
            continue;
        CheckKeySize(one, one.size(), false);
        openOthers_.push_back(std::move(one));
    }
    openKey_ = std::move(key);
    openStart_ = html_->Size() + pending_.size();
    head_.clear();
    headDone_ = false;
    open_ = true;
    return true;
}

void MdictWriter::AppendHtml(std::string_view html) {
    pending_ += html;
    if (pending_.size() >= kPendingHtml) {
        html_->Write(pending_);
        pending_.clear();
    }
}

// A text that begins as a redirect would be followed as one: its first "@" as a reference,
// which shows the same.
void MdictWriter::WriteHead() {
    std::string_view head = head_;
    if (head.starts_with(kLink)) {
        AppendHtml("&#64;");
        head.remove_prefix(1);
    }
    AppendHtml(head);
    head_.clear();
    headDone_ = true;
}

void MdictWriter::AddHtmlPart(std::string_view html) {
    if (!open_) throw std::logic_error("MdictWriter::AddHtmlPart without BeginHtml");
    if (headDone_) {
        AppendHtml(html);
        return;
    }
    head_ += html;
    // Shorter than the redirect's mark and the start of it: it may still become one.
    if (head_.size() < kLink.size() && kLink.starts_with(head_)) return;
    WriteHead();
}

void MdictWriter::EndHtml() {
    if (!open_) throw std::logic_error("MdictWriter::EndHtml without BeginHtml");
    if (!headDone_) WriteHead();
    open_ = false;
    Entry article;
    article.data = openStart_;
    article.dataSize = html_->Size() + pending_.size() - openStart_;
    const uint64_t target = keys_.size();
    AddKey(entries_, keys_, openKey_, false, article);
    for (const std::string& other : openOthers_) {
        Entry link;
        link.link = 1;
        link.data = target;
        link.dataSize = openKey_.size();
        AddKey(entries_, keys_, other, false, link);
    }
}

void MdictWriter::AddResource(std::string_view name, std::string_view bytes) {
    if (!begun_ || finished_) throw std::logic_error("MdictWriter::AddResource outside Begin");
    std::string key = "\\";
    for (char c : name) key.push_back(c == '/' ? '\\' : c);
    while (key.size() > 1 && key[1] == '\\') key.erase(1, 1);
    if (!resourceData_)
        resourceData_ = std::make_unique<FileWriter>(folder_ / (stem_ + ".mdd.data"));
    Entry e;
    e.data = resourceData_->Size();
    e.dataSize = bytes.size();
    resourceData_->Write(bytes);
    AddKey(resources_, resourceKeys_, key, true, e);
}

namespace {

// One key of a file and its record: entries [first, first + count) of the sorted list, of one
// heading (several only where duplicates are merged).
struct Unit {
    size_t first = 0, count = 1;
    uint64_t recordSize = 0;
};

struct Section {
    std::vector<std::string> keyBlocks;                       // packed
    std::string keyInfo;                                      // packed
    uint64_t keyInfoSize = 0;                                 // unpacked
    std::vector<std::pair<uint64_t, uint64_t>> recordBlocks;  // packed and unpacked sizes
    uint64_t recordBytes = 0;                                 // packed, of all blocks
    size_t entries = 0;
};

// Renames the written files (the .mdd, if there is one, first and the .mdx last) over their
// targets so that the pair is either both of the earlier build or both of this one: the .mdd of
// an earlier build is first set aside under a hidden name beside it and comes back when a rename
// fails after it. A build without resources leaves no .mdd, since one of an earlier build would
// be read with this dictionary's articles; a .mdd that is a link to a file elsewhere is written
// through (the file it names is set aside) or, without resources, the link itself goes.
void CommitPair(std::vector<std::unique_ptr<FileWriter>>& done, const fs::path& mdd) {
    const bool resources = done.size() > 1;
    const fs::path old = resources ? LinkTarget(mdd) : mdd;
    const fs::path aside = old.parent_path() / ("." + old.filename().string() + ".previous");
    std::error_code ec;
    const auto status = fs::symlink_status(old, ec);
    const bool earlier = !ec && (fs::is_regular_file(status) || fs::is_symlink(status));
    if (earlier) RenameFile(old, aside);
    size_t committed = 0;
    try {
        for (auto& file : done) {
            file->Commit();
            ++committed;
        }
    } catch (...) {
        if (earlier) {
            fs::rename(aside, old, ec);  // over the new .mdd, if that took its name
        } else if (resources && committed > 0) {
            fs::remove(old, ec);
        }
        throw;
    }
    if (earlier) fs::remove(aside, ec);  // a name no reader reads: a failure here costs nothing
}

}  // namespace

MdictResult MdictWriter::Finish() {
    if (!begun_ || finished_) throw std::logic_error("MdictWriter::Finish outside Begin");
    finished_ = true;
    MdictResult result;
    result.emptyHeadings = emptyHeadings_;
    const int64_t time = options_.time ? *options_.time : static_cast<int64_t>(std::time(nullptr));

    // The files written, renamed over their targets once both are whole.
    std::vector<std::unique_ptr<FileWriter>> done;
    // Writes one file of entries `list`: `record` appends a unit's record to a block.
    auto write = [&](const fs::path& target, std::string_view header, std::vector<Entry>& list,
                     const std::string& keys, bool resource, auto&& record) {
        auto keyOf = [&](const Entry& e) {
            return std::string_view(keys).substr(static_cast<size_t>(e.key), e.keySize);
        };
        auto foldOf = [&](const Entry& e) {
            return std::string_view(keys).substr(static_cast<size_t>(e.key) + e.keySize,
                                                 e.foldedSize);
        };
        // 1. The order of the readers (the header's comment), articles of a heading before its
        //    redirects.
        std::stable_sort(list.begin(), list.end(), [&](const Entry& a, const Entry& b) {
            const int f = foldOf(a).compare(foldOf(b));
            if (f != 0) return f < 0;
            const int k = keyOf(a).compare(keyOf(b));
            if (k != 0) return k < 0;
            return !a.link && b.link;
        });
        // 2. The units, each a key of the file.
        std::vector<Unit> units;
        units.reserve(list.size());
        for (size_t i = 0; i < list.size();) {
            size_t j = i + 1;
            while (j < list.size() && keyOf(list[j]) == keyOf(list[i])) ++j;
            size_t k = i;
            if (resource) {
                units.push_back({i, 1, list[i].dataSize});
                result.duplicateResources += j - i - 1;
                i = j;
                continue;
            }
            const size_t firstLink =
                static_cast<size_t>(std::find_if(list.begin() + static_cast<ptrdiff_t>(i),
                                                 list.begin() + static_cast<ptrdiff_t>(j),
                                                 [](const Entry& e) { return e.link != 0; }) -
                                    list.begin());
            if (options_.mergeDuplicates && firstLink > i) {
                Unit u{i, firstLink - i, 0};
                for (size_t m = i; m < firstLink; ++m) u.recordSize += list[m].dataSize;
                u.recordSize += 4 * (u.count - 1) + 1;  // "<hr>" between, NUL behind
                result.mergedDuplicates += u.count - 1;
                units.push_back(u);
                k = firstLink;
            }
            for (; k < j; ++k) {
                const Entry& e = list[k];
                if (e.link && options_.mergeDuplicates) {
                    // One redirect of a heading to each target.
                    bool seen = false;
                    for (size_t m = firstLink; m < k && !seen; ++m)
                        seen = list[m].data == e.data ||
                               std::string_view(keys).substr(list[m].data, list[m].dataSize) ==
                                   std::string_view(keys).substr(e.data, e.dataSize);
                    if (seen) continue;
                }
                units.push_back({k, 1, e.link ? kLink.size() + e.dataSize + 1 : e.dataSize + 1});
            }
            i = j;
        }
        // Keys a folding reader does not tell apart.
        for (size_t u = 0; u < units.size(); ++u) {
            const Entry& e = list[units[u].first];
            if (e.foldedSize == 0) ++result.foldedEmpty;
            if (u > 0) {
                const Entry& p = list[units[u - 1].first];
                if (foldOf(p) == foldOf(e) && keyOf(p) != keyOf(e)) ++result.foldedAlike;
            }
        }
        Section s;
        s.entries = units.size();
        // 3. The record blocks, packed into a partial file: their sizes come before them.
        FileWriter spill(fs::path(target.string() + ".records"));
        {
            std::vector<std::string> batch;
            const size_t batchSize =
                8 * (options_.jobs > 0 ? static_cast<size_t>(options_.jobs)
                                       : std::max(1u, std::thread::hardware_concurrency()));
            auto flush = [&] {
                std::vector<uint64_t> raw;
                raw.reserve(batch.size());
                for (const std::string& b : batch) raw.push_back(b.size());
                PackAll(batch, options_.jobs);
                for (size_t b = 0; b < batch.size(); ++b) {
                    s.recordBlocks.emplace_back(batch[b].size(), raw[b]);
                    s.recordBytes += batch[b].size();
                    spill.Write(batch[b]);
                }
                batch.clear();
            };
            std::string block;
            for (const Unit& u : units) {
                if (!block.empty() && block.size() + u.recordSize > options_.recordBlock) {
                    batch.push_back(std::move(block));
                    block.clear();
                    if (batch.size() >= batchSize) flush();
                }
                record(block, list, u);
            }
            if (!block.empty() || units.empty()) batch.push_back(std::move(block));
            flush();
        }
        // 4. The key blocks: each key with the offset of its record among all records.
        struct KeyBlockInfo {
            size_t count = 0;
            std::string first, last;
            uint64_t rawSize = 0;
        };
        std::vector<KeyBlockInfo> infos;
        {
            std::string block;
            KeyBlockInfo info;
            uint64_t offset = 0;
            // Packed a batch at a time as they close, so that the keys are never all kept
            // unpacked beside their packed blocks.
            std::vector<std::string> batch;
            const size_t batchSize =
                8 * (options_.jobs > 0 ? static_cast<size_t>(options_.jobs)
                                       : std::max(1u, std::thread::hardware_concurrency()));
            auto flush = [&] {
                PackAll(batch, options_.jobs);
                for (std::string& b : batch) {
                    b.shrink_to_fit();  // packing leaves room for the worst case
                    s.keyBlocks.push_back(std::move(b));
                }
                batch.clear();
            };
            auto close = [&] {
                info.rawSize = block.size();
                batch.push_back(std::move(block));
                infos.push_back(std::move(info));
                block.clear();
                info = KeyBlockInfo();
                if (batch.size() >= batchSize) flush();
            };
            for (const Unit& u : units) {
                const std::string_view key = keyOf(list[u.first]);
                const std::string stored = resource ? Utf16LE(key) : std::string(key);
                if (!block.empty() && block.size() + 8 + stored.size() > options_.keyBlock) close();
                AppendBig(block, offset, 8);
                block += stored;
                block.append(resource ? 2 : 1, '\0');
                if (info.count++ == 0) info.first = stored;
                info.last = stored;
                offset += u.recordSize;
            }
            if (!block.empty() || infos.empty()) close();
            flush();
        }
        std::string keyInfo;
        for (size_t b = 0; b < infos.size(); ++b) {
            const KeyBlockInfo& info = infos[b];
            const size_t unit = resource ? 2 : 1;
            AppendBig(keyInfo, info.count, 8);
            for (const std::string* k : {&info.first, &info.last}) {
                AppendBig(keyInfo, k->size() / unit, 2);
                keyInfo += *k;
                keyInfo.append(unit, '\0');
            }
            AppendBig(keyInfo, s.keyBlocks[b].size(), 8);
            AppendBig(keyInfo, info.rawSize, 8);
        }
        s.keyInfoSize = keyInfo.size();
        s.keyInfo = PackBlock(keyInfo);

        // 5. The file.
        auto file = std::make_unique<FileWriter>(target);
        FileWriter& out = *file;
        const std::string head = Utf16LE(header);
        std::string bytes;
        AppendBig(bytes, head.size(), 4);
        bytes += head;
        const uint32_t headSum = Adler(head);
        for (int shift = 0; shift < 32; shift += 8)  // little-endian, as readers take it
            bytes.push_back(static_cast<char>((headSum >> shift) & 0xFF));
        std::string keyHeader;
        uint64_t keyBytes = 0;
        for (const std::string& b : s.keyBlocks) keyBytes += b.size();
        AppendBig(keyHeader, s.keyBlocks.size(), 8);
        AppendBig(keyHeader, s.entries, 8);
        AppendBig(keyHeader, s.keyInfoSize, 8);
        AppendBig(keyHeader, s.keyInfo.size(), 8);
        AppendBig(keyHeader, keyBytes, 8);
        bytes += keyHeader;
        AppendBig(bytes, Adler(keyHeader), 4);
        bytes += s.keyInfo;
        out.Write(bytes);
        for (std::string& b : s.keyBlocks) {
            out.Write(b);
            std::string().swap(b);
        }
        bytes.clear();
        AppendBig(bytes, s.recordBlocks.size(), 8);
        AppendBig(bytes, s.entries, 8);
        AppendBig(bytes, s.recordBlocks.size() * 16, 8);
        AppendBig(bytes, s.recordBytes, 8);
        for (const auto& [packed, raw] : s.recordBlocks) {
            AppendBig(bytes, packed, 8);
            AppendBig(bytes, raw, 8);
        }
        out.Write(bytes);
        constexpr uint64_t kPart = uint64_t{4} << 20;
        for (uint64_t at = 0; at < spill.Size(); at += kPart)
            out.Write(spill.ReadAt(at, static_cast<size_t>(std::min(kPart, spill.Size() - at))));
        // Renamed over the target at the end, with the other file of the dictionary.
        done.push_back(std::move(file));
        return s.entries;
    };

    std::string title = OneLine(options_.title);
    if (title.empty()) title = stem_;
    size_t characters = 0;
    for (size_t i = 0; i < title.size(); ++characters) NextCodePoint(title, i);
    result.shortTitle = characters < 5;
    std::string description = options_.description;
    if (description.empty() && !options_.sourceName.empty())
        description =
            "Создан из файла «" + options_.sourceName + "» " + DateOf(time, "%d.%m.%Y") + ".";
    const std::string date = DateOf(time, "%Y-%m-%d");
    const std::string mdxHeader =
        "<Dictionary GeneratedByEngineVersion=\"2.0\" RequiredEngineVersion=\"2.0\" "
        "Encrypted=\"No\" Encoding=\"UTF-8\" Format=\"Html\" StripKey=\"Yes\" CreationDate=\"" +
        date + "\" Compact=\"No\" Compat=\"No\" KeyCaseSensitive=\"No\" Description=\"" +
        XmlAttribute(LineBreaks(description, "<br>")) + "\" Title=\"" + XmlAttribute(title) +
        "\" DataSourceFormat=\"106\" StyleSheet=\"\" Left2Right=\"Yes\" RegisterBy=\"\"/>\r\n" +
        std::string(1, '\0');

    const fs::path mdx = folder_ / (stem_ + ".mdx");
    const fs::path mdd = folder_ / (stem_ + ".mdd");
    // Both files are whole before either takes its name: a build that fails on the way leaves
    // the dictionary of an earlier build as it was.
    if (!resources_.empty()) {
        const std::string mddHeader =
            "<Library_Data GeneratedByEngineVersion=\"2.0\" RequiredEngineVersion=\"2.0\" "
            "Encrypted=\"No\" Encoding=\"\" Format=\"\" CreationDate=\"" +
            date +
            "\" Compact=\"No\" Compat=\"No\" KeyCaseSensitive=\"No\" Description=\"\" Title=\"" +
            XmlAttribute(title) +
            "\" DataSourceFormat=\"106\" StyleSheet=\"\" "
            "RegisterBy=\"\"/>\r\n" +
            std::string(1, '\0');
        PartReader data(*resourceData_);
        result.resources =
            write(mdd, mddHeader, resources_, resourceKeys_, true,
                  [&](std::string& block, const std::vector<Entry>& list, const Unit& u) {
                      block += data.Read(list[u.first].data, list[u.first].dataSize);
                  });
        result.mdd = mdd;
    }
    if (!pending_.empty()) html_->Write(pending_);
    std::string().swap(pending_);
    PartReader html(*html_);
    result.entries = write(mdx, mdxHeader, entries_, keys_, false,
                           [&](std::string& block, const std::vector<Entry>& list, const Unit& u) {
                               const Entry& e = list[u.first];
                               if (e.link) {
                                   block += kLink;
                                   block.append(keys_, static_cast<size_t>(e.data), e.dataSize);
                                   ++result.links;
                               } else {
                                   for (size_t m = u.first; m < u.first + u.count; ++m) {
                                       if (m > u.first) block += "<hr>";
                                       block += html.Read(list[m].data, list[m].dataSize);
                                   }
                                   ++result.articles;
                               }
                               block.push_back('\0');
                           });
    result.mdx = mdx;
    CommitPair(done, mdd);
    html_.reset();
    resourceData_.reset();
    return result;
}

}  // namespace dravik
