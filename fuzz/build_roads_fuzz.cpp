// One whole build of every road on a fuzzed source, markers and dictionary name: the source
// file loaded (cut into pieces of 64, so that sources of more than 64 characters are built
// piece by piece), the article count, the build on one worker, then save and exit on its result;
// and the same build on eight workers, and with its pieces in memory, which must leave the same
// files, byte for byte. For the text roads the source is also one piece through the one-scan
// replacements (PiecePasses) and through the plain sequence (NormaliseSourcePlain, MarkArticles,
// FinishOutput), which must give the same bytes.
//
// The files are kept under /dev/shm where the system has it (see fuzz/README.md for the speed).
//
// Input: one byte of options (bits 0-1: the source's extension, .htm .txt .csv or .dsl; bits
// 2-3: the heading case saved after the Bible-program build), then the name, the start marker
// and the end marker, cut at NUL bytes, and the source, which takes the rest.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "builder/article_count.h"
#include "builder/build_driver.h"
#include "builder/piece_passes.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "fuzz_support.h"
#include "references.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"

namespace dravik {
namespace {

constexpr size_t kFuzzPieceSize = 64;

class FixedClockProgress : public BuildProgress {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string TimeOfDay() override { return "12:00:00"; }
};

// The regular files of the folder by name, with their bytes: one listing, and each file opened
// by its name relative to the folder (no path walked again from the root).
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DRAVIK_FUZZ_CHECK(fd >= 0);
    DIR* dir = ::fdopendir(fd);
    DRAVIK_FUZZ_CHECK(dir != nullptr);
    while (const dirent* e = ::readdir(dir)) {
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular =
                ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular) continue;
        const int file = ::openat(fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        DRAVIK_FUZZ_CHECK(file >= 0);
        std::string& bytes = files[e->d_name];
        char block[4096];
        for (ssize_t n; (n = ::read(file, block, sizeof block)) != 0;) {
            DRAVIK_FUZZ_CHECK(n > 0);
            bytes.append(block, static_cast<size_t>(n));
        }
        ::close(file);
    }
    ::closedir(dir);
    return files;
}

struct Built {
    std::map<std::string, std::string> afterBuild, afterSave;
    std::vector<std::string> report;
    std::optional<std::string> builtIndex;  // the Bible program's index as the build made it
};

// The piece through the fused and the plain form, as the first and as a later, last or not.
void CompareWithPlain(const std::string& piece, const BuildRequest& request,
                      const std::filesystem::path& folder) {
    const PiecePasses passes(request);
    QuietBuildProgress quiet;
    std::error_code ec;
    std::filesystem::remove(folder / "plain", ec);
    std::filesystem::remove(folder / "fused", ec);
    std::string plain = NormaliseSourcePlain(piece, request, folder / "plain");
    std::string fused = passes.Normalise(piece, folder / "fused");
    DRAVIK_FUZZ_CHECK(plain == fused);
    const bool scratch = std::filesystem::exists(folder / "plain");
    DRAVIK_FUZZ_CHECK(scratch == std::filesystem::exists(folder / "fused"));
    if (scratch) DRAVIK_FUZZ_CHECK(ReadText(folder / "plain") == ReadText(folder / "fused"));
    const long count = MarkArticles(plain, request.outputType, piece.size(), quiet);
    DRAVIK_FUZZ_CHECK(MarkArticles(fused, request.outputType, piece.size(), quiet) == count);
    for (int position : {0, 1})
        for (bool last : {false, true})
            DRAVIK_FUZZ_CHECK(FinishOutput(plain, request, position, last) ==
                              passes.Finish(plain, position, last));
}

// The build of `type` with `jobs` workers in folders of its own under `root`, then its save;
// `inMemory`: its pieces in memory and nothing kept for an undo, as the command line builds.
// `checked`: with the checks of the build itself (on one worker, over piece files): the text
// roads' fused passes against the plain ones, the count before the build, the Bible-program
// road's text, the source kept beside an output written over it.
Built BuildWithJobs(const std::filesystem::path& root, const std::string& srcName,
                    const std::string& source, const std::vector<std::string>& f, int type,
                    int jobs, int headingCase, bool inMemory = false, bool checked = false) {
    const std::filesystem::path srcFolder = root / "src";
    std::filesystem::create_directories(srcFolder);
    WriteExact(srcFolder / srcName, source);
    const PieceStore store = inMemory ? PieceStore::InMemory(root / "win", kFuzzPieceSize)
                                      : PieceStore(root / "win", kFuzzPieceSize);
    AppState state;
    // The source is read as Windows-1251 whatever it looks like: what the roads make of the
    // text is checked here, the finding of a source's encoding by its own target.
    LoadedSource loaded = LoadSource(srcFolder / srcName, store, state, "windows-1251");
    DRAVIK_FUZZ_CHECK(loaded.split == (source.size() > kFuzzPieceSize));
    BuildInputs inputs;
    inputs.name = f[0];
    inputs.startMarker = f[1];
    inputs.endMarker = f[2];
    inputs.outputType = type;
    inputs.pieceEntries = loaded.entries;
    BuildRequest request = MakeBuildRequest(state, inputs);
    request.jobs = jobs;
    request.undo = !inMemory;
    FixedClockProgress progress;
    ArticleCount counted;
    if (checked) {
        if (type != BibleDictionary) CompareWithPlain(source, request, root);
        // The count before the build finds what the build then reports, and writes nothing of
        // the build's.
        const std::atomic<bool> cancel{false};
        counted = CountArticles(request, loaded.viewText, store, root / "count", cancel);
        DRAVIK_FUZZ_CHECK(counted.error.empty() && !counted.cancelled);
        DRAVIK_FUZZ_CHECK(!std::filesystem::exists(store.Folder() / "tz00"));
    }
    // What the source folder held before the build: only the checked build looks at it.
    const std::map<std::string, std::string> before =
        checked ? Files(srcFolder) : std::map<std::string, std::string>{};
    BuildResult result = StartBuild(request, loaded.viewText, store, progress);
    if (checked) {
        DRAVIK_FUZZ_CHECK(counted.articles == result.stats.articleCount);
        // A build that finds no article writes nothing, and neither does its save.
        DRAVIK_FUZZ_CHECK(result.noArticles == (result.stats.articleCount == 0));
        if (result.noArticles) DRAVIK_FUZZ_CHECK(Files(srcFolder) == before);
        if (type == BibleDictionary && !result.noArticles) {
            // The prepared source, whole, is the dictionary's text: the source's own bytes,
            // unless the load converted them from another encoding.
            if (!loaded.convertedAtLoad)
                DRAVIK_FUZZ_CHECK(ReadText(srcFolder / "source.htm") == source + "\r\n");
            DRAVIK_FUZZ_CHECK(result.outFile == "source.idx");
        }
    }
    Built b;
    b.afterBuild = Files(srcFolder);
    // In memory nothing is written beside the outputs, not even the program folder.
    DRAVIK_FUZZ_CHECK(!inMemory || !std::filesystem::exists(root / "win"));
    if (!inMemory)
        for (const auto& [name, bytes] : Files(store.Folder())) b.afterBuild["win/" + name] = bytes;
    b.report = result.reportLines;
    b.builtIndex = result.builtIndex;
    SaveAndExit(MakeSaveRequest(request, result, headingCase), result.viewText, result.curPiece,
                store, progress);
    b.afterSave = Files(srcFolder);
    if (checked && result.noArticles) DRAVIK_FUZZ_CHECK(b.afterSave == before);
    // A text output whose file is the source itself: the source is kept whole beside it.
    if (checked && type != BibleDictionary && result.outFile == srcName && !result.noArticles)
        DRAVIK_FUZZ_CHECK(ReadText(srcFolder / (srcName + ".bak")) == source);
    return b;
}

const fuzz::ProcessFolder& Folder() {
    static const fuzz::ProcessFolder folder("dravik-fuzz-build-", true);
    return folder;
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const uint8_t options = size > 0 ? data[0] : 0;
    const auto f = fuzz::Fields(fuzz::Bytes(data + (size > 0), size - (size > 0)), 4);
    const std::string& source = f[3];
    static constexpr const char* kExtensions[] = {".htm", ".txt", ".csv", ".dsl"};
    const std::string extension = kExtensions[options & 3];
    const std::string srcName = "source" + extension;
    const int headingCase = (options >> 2) & 3;

    for (int type = BibleDictionary; type <= Dsl; ++type) {
        // Each road starts from the source as it was, in folders of its own: the roads write
        // over pieces and files.
        Folder().Clear();
        // The build on one worker with every check of its own; the same build on eight
        // workers leaves the same files; with its pieces in memory, the same outputs.
        const Built one = BuildWithJobs(Folder().Path() / "one", srcName, source, f, type, 1,
                                        headingCase, false, true);
        if (source.size() > kFuzzPieceSize) {
            const Built many =
                BuildWithJobs(Folder().Path() / "many", srcName, source, f, type, 8, headingCase);
            DRAVIK_FUZZ_CHECK(one.afterBuild == many.afterBuild);
            DRAVIK_FUZZ_CHECK(one.afterSave == many.afterSave);
            DRAVIK_FUZZ_CHECK(one.report == many.report);
            DRAVIK_FUZZ_CHECK(one.builtIndex == many.builtIndex);
        }
        const Built memory = BuildWithJobs(Folder().Path() / "memory", srcName, source, f, type, 8,
                                           headingCase, true);
        std::map<std::string, std::string> outputs = one.afterBuild;
        std::erase_if(outputs, [](const auto& file) { return file.first.starts_with("win/"); });
        DRAVIK_FUZZ_CHECK(memory.afterBuild == outputs);
        DRAVIK_FUZZ_CHECK(memory.afterSave == one.afterSave);
        DRAVIK_FUZZ_CHECK(memory.report == one.report);
        DRAVIK_FUZZ_CHECK(memory.builtIndex == one.builtIndex);
    }
    Folder().Clear();
    return 0;
}

// Before the first input, one input of many pieces and articles: the workers of the builds are
// started, and the tables and buffers each keeps are made, before libFuzzer counts what an input
// allocates (an input that allocated more than it let go of is run again under the leak
// checker, which most inputs would otherwise be, only for what the first of them made).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string input(1, '\0');  // .htm, the heading case as it is
    for (const char* field : {"warm", "<b>", "</b>"}) input.append(field).push_back('\0');
    for (int i = 0; input.size() < 4000; ++i)
        input += "<p><b>heading " + std::to_string(i) + "</b>\tits text &amp; <i>more</i>\r\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    return 0;
}
