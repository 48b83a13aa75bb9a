#include "formats/stardict/stardict_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "convert/dictzip.h"
#include "text/heading_length.h"
#include "text/plain_text.h"
#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;
namespace {

// The format allows headings of fewer than 256 bytes.
constexpr size_t kMaxHeading = 255;

// At most kMaxHeading bytes, not cutting a UTF-8 sequence; true when something went.
bool CutHeading(std::string& heading) {
    if (heading.size() <= kMaxHeading) return false;
    size_t end = kMaxHeading;
    while (end > 0 && (static_cast<unsigned char>(heading[end]) & 0xC0) == 0x80) --end;
    heading.resize(end);
    while (!heading.empty() && heading.back() == ' ') heading.pop_back();
    return true;
}

void AppendBig32(std::string& out, uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A value of the .ifo: one line; line ends become `lineBreak`.
std::string IfoValue(std::string_view text, std::string_view lineBreak) {
    return OneLine(LineBreaks(text, lineBreak));
}

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw FileError(folder, "создать папку", SystemMessage(ec.value()));
    if (!fs::is_directory(folder, ec))
        throw FileError(folder, "создать папку", SystemMessage(ENOTDIR));
}

// A file of an earlier build that this one does not make.
void RemoveStale(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_symlink(status))) return;
    if (!fs::remove(path, ec) && ec)
        throw FileError(path, "удалить файл", SystemMessage(ec.value()));
}

// The files a build of STEM writes, replaces or removes in its folder.
constexpr const char* kFileEndings[] = {".ifo", ".idx", ".dict", ".dict.dz", ".syn"};

// Before anything in the folder changes. A folder that is a link is followed only to a folder
// that holds a dictionary of the stem (its STEM.ifo): a link to anywhere else would have the
// dictionary's files written, and older ones removed, among files that are not its own. Each
// file of the stem that stands there is one the build replaces or removes: one its user may not
// write refuses the whole build, as on the other roads.
void CheckFolder(const fs::path& folder, std::string_view stem) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        const fs::path to = fs::read_symlink(folder, ec);
        const auto status = fs::status(folder, ec);
        const std::string where =
            "Словарь StarDict не создан: папка " + folder.string() + " — ссылка на " + to.string();
        if (!fs::exists(status))
            throw FileError(folder, where + ", которой нет; удалите ссылку или создайте папку");
        if (!fs::is_directory(status)) throw FileError(folder, where + ", а это не папка");
        if (!fs::is_regular_file(fs::status(folder / (std::string(stem) + ".ifo"), ec)))
            throw FileError(folder, where + ", в которой нет словаря " + std::string(stem) + " (" +
                                        std::string(stem) +
                                        ".ifo); словарь не записывается в чужую папку");
    }
    for (const char* ending : kFileEndings) {
        const fs::path file = folder / (std::string(stem) + ending);
        if (fs::exists(fs::symlink_status(file, ec))) CheckReplaceable(file);
    }
}

void CheckStem(std::string_view stem) {
    if (stem.empty() || stem == "." || stem == ".." ||
        stem.find_first_of("/\\") != std::string_view::npos ||
        stem.find('\0') != std::string_view::npos)
        throw std::invalid_argument("имя файлов словаря StarDict не годится: " + std::string(stem));
}

}  // namespace

int StarDictCompare(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int exact = a.compare(b);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

namespace {

// Bytes of a heading from `from`, folded as StarDictCompare folds them, as a number that orders
// as the headings do; a shorter heading is padded with NUL, which no heading holds.
uint64_t FoldedBytes(std::string_view heading, size_t from) {
    uint64_t key = 0;
    for (size_t i = from; i < from + 8; ++i) {
        unsigned char c = i < heading.size() ? static_cast<unsigned char>(heading[i]) : 0;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
        key = key << 8 | c;
    }
    return key;
}

// In the order of StarDictCompare, articles of equal headings in the order they came: sorted by
// the folded first 16 bytes of the headings (8 Cyrillic letters in UTF-8), and by the whole
// headings only where those are equal; the articles themselves are moved once.
template <typename Article, typename Heading>
void SortArticles(std::vector<Article>& articles, const Heading& heading, int jobs) {
    struct Key {
        uint64_t high, low;
        size_t index;
    };
    std::vector<Key> keys(articles.size());
    for (size_t i = 0; i < articles.size(); ++i) {
        const std::string_view h = heading(articles[i]);
        keys[i] = {FoldedBytes(h, 0), FoldedBytes(h, 8), i};
    }
    const auto less = [&](const Key& x, const Key& y) {
        if (x.high != y.high) return x.high < y.high;
        if (x.low != y.low) return x.low < y.low;
        const int c = StarDictCompare(heading(articles[x.index]), heading(articles[y.index]));
        return c != 0 ? c < 0 : x.index < y.index;
    };
    // Parts sorted side by side, then merged in pairs, side by side: every key is distinct, so
    // the order is that of one sort.
    const size_t parts = std::clamp<size_t>(
        keys.size() / 16384, 1,
        jobs > 0 ? static_cast<size_t>(jobs) : std::max(1u, std::thread::hardware_concurrency()));
    std::vector<size_t> bounds;
    for (size_t p = 0; p <= parts; ++p) bounds.push_back(keys.size() * p / parts);
    const auto sideBySide = [](size_t count, const auto& work) {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < count; ++i) threads.emplace_back(work, i);
        work(0);
        for (auto& t : threads) t.join();
    };
    sideBySide(parts, [&](size_t p) {
        std::sort(keys.begin() + static_cast<ptrdiff_t>(bounds[p]),
                  keys.begin() + static_cast<ptrdiff_t>(bounds[p + 1]), less);
    });
    while (bounds.size() > 2) {
        const size_t pairs = (bounds.size() - 1) / 2;
        sideBySide(pairs, [&](size_t i) {
            const auto at = [&](size_t b) { return keys.begin() + static_cast<ptrdiff_t>(b); };
            std::inplace_merge(at(bounds[2 * i]), at(bounds[2 * i + 1]), at(bounds[2 * i + 2]),
                               less);
        });
        std::vector<size_t> merged;
        for (size_t b = 0; b < bounds.size(); b += 2) merged.push_back(bounds[b]);
        if (merged.back() != bounds.back()) merged.push_back(bounds.back());
        bounds.swap(merged);
    }
    // The articles put in that order where they are, a cycle of the order at a time (article i
    // takes the one keys[i] names), without a second list of them all.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].index == i) continue;
        Article first = std::move(articles[i]);
        for (size_t j = i;;) {
            const size_t k = keys[j].index;
            keys[j].index = j;
            if (k == i) {
                articles[j] = std::move(first);
                break;
            }
            articles[j] = std::move(articles[k]);
            j = k;
        }
    }
}

}  // namespace

std::vector<std::string> SplitAlternates(std::string_view heading,
                                         const std::vector<std::string>& separators) {
    // A long heading is a run-on paragraph, whose commas part no names.
    if (IsLongHeading(heading)) {
        std::string one = OneLine(heading);
        if (one.empty()) return {};
        return {std::move(one)};
    }
    std::vector<std::string> seps;
    for (const auto& s : separators)
        if (!s.empty()) seps.push_back(s);
    std::stable_sort(seps.begin(), seps.end(), [](const std::string& x, const std::string& y) {
        return x.size() > y.size();
    });
    std::vector<std::string> parts;
    auto add = [&](std::string_view part) {
        std::string one = OneLine(part);
        if (!one.empty()) parts.push_back(std::move(one));
    };
    size_t start = 0, pos = 0;
    while (pos < heading.size()) {
        const std::string* found = nullptr;
        for (const auto& s : seps)
            if (heading.substr(pos, s.size()) == s) {
                found = &s;
                break;
            }
        if (!found) {
            ++pos;
            continue;
        }
        add(heading.substr(start, pos - start));
        pos += found->size();
        start = pos;
    }
    add(heading.substr(start));
    return parts;
}

int64_t StarDictBuildTime() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') return static_cast<int64_t>(std::time(nullptr));
    const std::string_view text(epoch);
    int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 0)
        throw std::invalid_argument("SOURCE_DATE_EPOCH не число секунд: " + std::string(text));
    return seconds;
}

void CheckStarDictSize(uint64_t dictBytes) {
    if (dictBytes > 0xFFFFFFFFull)
        throw std::length_error("Словарь StarDict не создан: статьи занимают " +
                                std::to_string(dictBytes) +
                                " байт, а его файл .dict может быть не больше 4 ГиБ (4294967295 "
                                "байт), иначе читатели StarDict его не откроют");
}

StarDictWriter::StarDictWriter(StarDictOptions options) : options_(std::move(options)) {
    if (options_.alternateSeparators.empty()) options_.alternateSeparators = {", или ", ", "};
}

void StarDictWriter::Add(const RichText& heading, const RichText& article) {
    std::string text;
    AppendPlain(heading, text);
    Add(text, article);
}

void StarDictWriter::Add(std::string_view headingUtf8, const RichText& article) {
    AddHtml(headingUtf8, RichTextToHtml(article));
}

StarDictWriter::~StarDictWriter() = default;

void StarDictWriter::Begin(const fs::path& folder, std::string_view stem) {
    CheckStem(stem);
    if (written_ || begun_ || !articles_.empty())
        throw std::logic_error("StarDictWriter::Begin after an article");
    CheckFolder(folder, stem);
    MakeFolder(folder);
    folder_ = folder;
    stem_ = stem;
    begun_ = true;
    // The .dict is the HTML in the order it comes unless duplicates are joined: it is deflated
    // meanwhile, and the sort of the headings at the end waits for no partial file.
    if (options_.dictzip && !options_.mergeDuplicates) {
        // The deflated bytes wait on the disk for the table, which comes before them.
        zipSpill_ = std::make_unique<FileWriter>(folder / (stem_ + ".dict.dz"));
        FileWriter& spill = *zipSpill_;
        zip_ = std::make_unique<DictzipWriter>(
            options_.dictzipChunk, options_.jobs,
            DictzipWriter::Spill{
                [&spill](std::string_view b) { spill.Write(b); },
                [&spill](uint64_t at, size_t size) { return spill.ReadAt(at, size); }});
    } else {
        dictFile_ = std::make_unique<FileWriter>(folder / (stem_ + ".dict"));
    }
}

void StarDictWriter::AddHtml(std::string_view headingUtf8, std::string_view html) {
    if (!BeginHtml(headingUtf8)) return;
    AddHtmlPart(html);
    EndHtml();
}

bool StarDictWriter::BeginHtml(std::string_view headingUtf8) {
    if (written_) throw std::logic_error("StarDictWriter::Add after Write");
    if (open_) throw std::logic_error("StarDictWriter::BeginHtml before EndHtml");
    // The names' vector is kept from article to article: the one heading of each takes no
    // allocation of its own beside its text.
    std::vector<std::string>& names = names_;
    names.clear();
    if (options_.alternates) {
        names = SplitAlternates(headingUtf8, options_.alternateSeparators);
    } else {
        std::string one = OneLine(headingUtf8);
        if (!one.empty()) names.push_back(std::move(one));
    }
    if (names.empty()) {
        ++emptyHeadings_;
        return false;
    }
    for (auto& name : names)
        if (CutHeading(name)) ++cutHeadings_;
    Article& a = current_;
    a = Article();
    a.heading = headings_.size();
    a.headingSize = static_cast<uint32_t>(names.front().size());
    headings_ += names.front();
    a.firstAlternate = alternates_.size();
    a.alternateCount = static_cast<uint32_t>(names.size() - 1);
    alternates_.insert(alternates_.end(), std::make_move_iterator(names.begin() + 1),
                       std::make_move_iterator(names.end()));
    a.offset = zip_        ? zip_->Length()
               : dictFile_ ? dictFile_->Size() + pending_.size()
                           : html_.size();
    open_ = true;
    return true;
}

void StarDictWriter::AddHtmlPart(std::string_view html) {
    if (!open_) throw std::logic_error("StarDictWriter::AddHtmlPart without BeginHtml");
    if (zip_ &&
        zip_->Length() + html.size() > uint64_t{kDictzipMaxChunks} * options_.dictzipChunk) {
        // More than a .dict.dz holds: a plain .dict after all, made of what was deflated (the
        // offsets stay as they were).
        dictFile_ = std::make_unique<FileWriter>(folder_ / (stem_ + ".dict"));
        zip_->GiveBack([this](std::string_view b) { dictFile_->Write(b); });
        zip_.reset();
        zipSpill_.reset();
    }
    if (zip_) {
        zip_->Add(html);
    } else if (dictFile_) {
        // Gathered into large writes: an article is often shorter than a line.
        pending_ += html;
        if (pending_.size() >= (size_t{1} << 20)) {
            dictFile_->Write(pending_);
            pending_.clear();
        }
    } else {
        html_ += html;
    }
    current_.size += html.size();
}

void StarDictWriter::EndHtml() {
    if (!open_) throw std::logic_error("StarDictWriter::EndHtml without BeginHtml");
    articles_.push_back(current_);
    open_ = false;
}

StarDictResult StarDictWriter::Write(const fs::path& folder, std::string_view stem) {
    CheckStem(stem);
    if (written_) throw std::logic_error("StarDictWriter::Write called twice");
    if (begun_ && (folder != folder_ || stem != stem_))
        throw std::logic_error("StarDictWriter::Write to another folder than Begin");
    written_ = true;
    // The partial files of Begin go when the files are written or when their writing fails.
    struct Drop {
        StarDictWriter& w;
        ~Drop() {
            w.dictFile_.reset();
            w.zip_.reset();
            w.zipSpill_.reset();
        }
    } drop{*this};
    // The .dict.dz deflated as the articles came is finished and written on a thread of its own
    // meanwhile: the sort and the .idx do not wait for it; on one job, after them on this thread.
    // (Destroyed in the reverse order: the thread ends before its file goes.)
    std::optional<FileWriter> packedFile;
    std::future<void> packing;
    if (zip_) {
        packedFile.emplace(folder / (std::string(stem) + ".dict.dz"));
        const auto launch = options_.jobs == 1 ? std::launch::deferred : std::launch::async;
        packing = std::async(launch, [this, &packedFile] {
            zip_->Finish([&packedFile](std::string_view b) { packedFile->Write(b); });
        });
    }
    if (dictFile_) {
        dictFile_->Write(pending_);
        std::string().swap(pending_);
    }
    const int64_t time = options_.time ? *options_.time : StarDictBuildTime();
    SortArticles(
        articles_, [this](const Article& a) { return HeadingOf(a); }, options_.jobs);

    // The entries: runs of articles of one heading when duplicates are merged.
    struct Entry {
        size_t first = 0, end = 0;  // articles_[first, end)
    };
    std::vector<Entry> entries;
    uint64_t dictBytes = 0;
    static constexpr std::string_view kJoin = "<hr>";
    for (size_t i = 0; i < articles_.size(); ++i) {
        if (options_.mergeDuplicates && !entries.empty() &&
            HeadingOf(articles_[i]) == HeadingOf(articles_[entries.back().first])) {
            entries.back().end = i + 1;
            dictBytes += kJoin.size();
        } else {
            entries.push_back({i, i + 1});
        }
        dictBytes += articles_[i].size;
    }
    CheckStarDictSize(dictBytes);

    StarDictResult result;
    result.entries = entries.size();
    result.mergedDuplicates = articles_.size() - entries.size();
    result.emptyHeadings = emptyHeadings_;
    result.cutHeadings = cutHeadings_;

    // The articles' HTML is the .dict as it is, unless duplicates were joined: then the .dict
    // is made again in the order of the .idx, each joined entry's texts one after another.
    const bool joined = result.mergedDuplicates > 0;
    // An article's HTML to `put`, from memory or from the partial .dict of Begin, a few MiB at a
    // time: an article of many pages is never read whole.
    auto putHtml = [&](const Article& a, const std::function<void(std::string_view)>& to) {
        constexpr uint64_t kPart = uint64_t{4} << 20;
        for (uint64_t at = 0; at < a.size; at += kPart) {
            const auto n = static_cast<size_t>(std::min(kPart, a.size - at));
            if (dictFile_)
                to(dictFile_->ReadAt(a.offset + at, n));
            else
                to(std::string_view(html_).substr(static_cast<size_t>(a.offset + at), n));
        }
    };
    std::string dict, idx;
    idx.reserve(headings_.size() + 9 * articles_.size());
    if (joined && !begun_) dict.reserve(static_cast<size_t>(dictBytes));
    // The .dict's bytes when they are made again, in order: in memory, or after Begin straight
    // to the files.
    std::function<void(std::string_view)> put = [&dict](std::string_view b) { dict += b; };
    const size_t chunk = options_.dictzipChunk;
    const size_t chunks = std::max<uint64_t>(1, (dictBytes + chunk - 1) / chunk);
    bool dictzip = options_.dictzip;
    if (dictzip && chunks > kDictzipMaxChunks) {
        dictzip = false;
        result.plainForSize = true;
    }
    const std::string base(stem);
    const fs::path plain = folder / (base + ".dict"), packed = folder / (base + ".dict.dz");
    std::optional<DictzipWriter> zip;
    std::optional<FileWriter> remade;
    if (dictFile_ && dictzip) {
        zip.emplace(chunk, options_.jobs);
        put = [&zip](std::string_view b) { zip->Add(b); };
    } else if (dictFile_ && joined) {
        remade.emplace(plain);
        put = [&remade](std::string_view b) { remade->Write(b); };
    }
    uint64_t dictSize = 0;  // of the .dict made again
    struct Synonym {
        std::string_view word;
        uint32_t entry = 0;
    };
    std::vector<Synonym> synonyms;
    for (size_t e = 0; e < entries.size(); ++e) {
        const Article& head = articles_[entries[e].first];
        uint64_t offset = head.offset, size = head.size;
        if (joined) {
            offset = dictSize;
            for (size_t i = entries[e].first; i < entries[e].end; ++i) {
                if (i != entries[e].first) put(kJoin);
                putHtml(articles_[i], put);
            }
            dictSize += (entries[e].end - entries[e].first - 1) * kJoin.size();
            for (size_t i = entries[e].first; i < entries[e].end; ++i)
                dictSize += articles_[i].size;
            size = dictSize - offset;
        }
        for (size_t i = entries[e].first; i < entries[e].end; ++i)
            for (uint32_t k = 0; k < articles_[i].alternateCount; ++k) {
                const std::string_view s =
                    alternates_[static_cast<size_t>(articles_[i].firstAlternate) + k];
                if (s != HeadingOf(head)) synonyms.push_back({s, static_cast<uint32_t>(e)});
            }
        idx += HeadingOf(head);
        idx.push_back('\0');
        AppendBig32(idx, offset);
        AppendBig32(idx, size);
    }
    if (dictFile_ && zip && !joined) {
        // The HTML as it came, read back from the partial .dict in large parts.
        constexpr size_t kPart = size_t{4} << 20;
        for (uint64_t at = 0; at < dictFile_->Size(); at += kPart)
            zip->Add(dictFile_->ReadAt(
                at, static_cast<size_t>(std::min<uint64_t>(kPart, dictFile_->Size() - at))));
    }
    if (!begun_) {
        if (joined) {
            html_.clear();
            html_.shrink_to_fit();
        } else {
            dict = std::move(html_);
        }
    }
    std::sort(synonyms.begin(), synonyms.end(), [](const Synonym& x, const Synonym& y) {
        const int c = StarDictCompare(x.word, y.word);
        return c != 0 ? c < 0 : x.entry < y.entry;
    });
    synonyms.erase(std::unique(synonyms.begin(), synonyms.end(),
                               [](const Synonym& x, const Synonym& y) {
                                   return x.entry == y.entry && x.word == y.word;
                               }),
                   synonyms.end());
    std::string syn;
    for (const auto& s : synonyms) {
        syn += s.word;
        syn.push_back('\0');
        AppendBig32(syn, s.entry);
    }
    result.synonyms = synonyms.size();

    // Looked at again before the first change: a file may have been made read-only meanwhile.
    CheckFolder(folder, stem);
    MakeFolder(folder);
    // The .ifo of an earlier build goes first and the new one comes last: a build that fails
    // half-way leaves no .ifo naming files of two builds. The writer of a plain file is made
    // before the old one goes, so that the new .ifo takes its mode (and, for root, its owner); a
    // link in its place goes and a file of the folder's own comes, as before.
    result.ifo = folder / (base + ".ifo");
    std::error_code ec;
    std::optional<FileWriter> ifoFile;
    if (!fs::is_symlink(fs::symlink_status(result.ifo, ec))) ifoFile.emplace(result.ifo);
    RemoveStale(result.ifo);
    if (!ifoFile) ifoFile.emplace(result.ifo);
    result.idx = folder / (base + ".idx");
    result.dict = dictzip ? packed : plain;
    if (!begun_ && dictzip) {
        WriteExact(result.dict, DictzipCompress(dict, chunk, options_.jobs));
    } else if (!begun_) {
        WriteExact(result.dict, dict);
    } else if (zip_) {
        packing.get();
        packedFile->Commit();
    } else if (zip) {
        FileWriter file(packed);
        zip->Finish([&file](std::string_view b) { file.Write(b); });
        file.Commit();
    } else {
        (remade ? *remade : *dictFile_).Commit();
    }
    RemoveStale(dictzip ? plain : packed);
    WriteExact(result.idx, idx);
    if (!syn.empty()) {
        result.syn = folder / (base + ".syn");
        WriteExact(result.syn, syn);
    } else {
        RemoveStale(folder / (base + ".syn"));
    }

    std::string description = options_.description;
    if (description.empty() && !options_.sourceName.empty())
        description =
            "Создан из файла «" + options_.sourceName + "» " + DateOf(time, "%d.%m.%Y") + ".";
    std::string bookName = IfoValue(options_.bookName, " ");
    if (bookName.empty()) bookName = base;
    std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\n";
    ifo += "bookname=" + bookName + "\n";
    ifo += "wordcount=" + std::to_string(result.entries) + "\n";
    if (!syn.empty()) ifo += "synwordcount=" + std::to_string(result.synonyms) + "\n";
    ifo += "idxfilesize=" + std::to_string(idx.size()) + "\n";
    ifo += "sametypesequence=h\n";
    for (const auto& [key, value] :
         {std::pair<const char*, const std::string*>{"author", &options_.author},
          {"email", &options_.email},
          {"website", &options_.website}}) {
        const std::string v = IfoValue(*value, " ");
        if (!v.empty()) ifo += std::string(key) + "=" + v + "\n";
    }
    const std::string d = IfoValue(description, "<br>");
    if (!d.empty()) ifo += "description=" + d + "\n";
    ifo += "date=" + DateOf(time, "%Y.%m.%d") + "\n";
    ifoFile->Write(ifo);
    ifoFile->Commit();
    return result;
}

}  // namespace dravik
