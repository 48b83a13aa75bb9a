// The files of each Unicode output, named once by its row: the claims of a run and the record
// that takes the build back cover every file the build writes, its companions too (the DSL's
// archive and labels' cards, StarDict's res/, the MDict .mdd), and "Назад" leaves the folder as
// it was before the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "builder/output_options.h"
#include "builder/run_build.h"
#include "builder/unicode_driver.h"
#include "test_support.h"
#include "workspace/file_claims.h"
#include "workspace/load_source.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::W;

// Every file of the folder by its name, with its bytes, and every folder in it.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] =
            e.is_regular_file() ? Slurp(e.path()) : std::string("(folder)");
    return files;
}

// The files (not the folders) that are new in `after` or hold other bytes than in `before`.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after) {
        if (bytes == "(folder)") continue;
        const auto was = before.find(name);
        if (was == before.end() || was->second != bytes) changed.push_back(name);
    }
    return changed;
}

// `path` is `claimed` or lies in it.
bool Covers(const fs::path& claimed, const fs::path& path) {
    const fs::path c = fs::weakly_canonical(claimed), p = fs::weakly_canonical(path);
    const auto [at, rest] = std::mismatch(c.begin(), c.end(), p.begin(), p.end());
    return at == c.end();
}

struct Case {
    const char* what;
    const char* type;
    bool dictzip = false;
    const char* companion = nullptr;  // a file of its own the build writes besides its main one
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

const std::string kSource =
    W("<html><body>\r\n<p><b>Авва</b> отец <img src=\"a.png\"> <i>разг.</i>\r\n"
      "<p><b>Ад</b> место <img src=\"b.png\">\r\n<p><b>Аз</b> я\r\n</body></html>");

class OutputFilesTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        Spit(folder / "lex.htm", kSource);
        Spit(folder / "a.png", "PNG-A");
        Spit(folder / "b.png", "PNG-B");
        Spit(folder / "table.txt", "разг.\tразговорное\n");
    }

    // A build of the case's output with pictures and a table of abbreviations (for the
    // outputs that take them); `check` is called while its files are claimed.
    BuildOutcome Build(bool undo, const std::function<void(const BuildOrder&)>& check = {}) {
        const Case& c = GetParam();
        PieceStore store(win.Path(), kPieceSize);
        AppState state;
        LoadedSource loaded = LoadSource(folder / "lex.htm", store, state);
        store.EnsureFolder();
        BuildInputs inputs;
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = Table;
        inputs.pieceEntries = loaded.entries;
        BuildOrder order;
        order.output = OutputId::UnicodeOutput(UnicodeOutputRow(c.type));
        order.request = MakeBuildRequest(state, inputs);
        order.request.undo = undo;
        order.unicode = UnicodeInputsOf(order.output, order.request,
                                        std::vector<OptionValue>(OutputOptions().size()));
        order.unicode.dslDictzip = c.dictzip;
        order.unicode.abbreviationsFile = (folder / "table.txt").string();
        const BuildOrder shown = order;
        if (check) order.built = [&](BuildResult&) { check(shown); };
        test::RecordingProgress progress;
        return RunBuild(std::move(order), loaded.viewText, store, progress);
    }

    // Builds with the files kept for "Назад": every file the build wrote is claimed while it
    // runs and named in its record; taken back, the folder is as it was before.
    void BuildAndTakeBack() {
        const auto before = Files(folder.Path());
        std::vector<std::string> changed;
        BuildOutcome outcome = Build(true, [&](const BuildOrder& order) {
            changed = Changed(before, Files(folder.Path()));
            const fs::path source = folder / "lex.htm";
            const std::vector<fs::path> claimed =
                UnicodeOutputFiles(source, order.output.Row(), FileChoiceOf(order.unicode));
            for (const std::string& name : changed) {
                const auto claim = std::ranges::find_if(
                    claimed, [&](const fs::path& p) { return Covers(p, folder / name); });
                ASSERT_NE(claim, claimed.end()) << name << " is not claimed";
                EXPECT_THROW(FileClaims(std::vector{*claim}), FileBusyError) << name;
            }
        });
        if (const char* companion = GetParam().companion) {
            EXPECT_NE(std::ranges::find(changed, std::string(companion)), changed.end())
                << companion << " was not written";
        }
        std::set<fs::path> recorded;
        for (const auto* files : {&outcome.result.undo.created, &outcome.result.undo.replaced})
            for (const BuildUndo::Written& w : *files)
                recorded.insert(fs::weakly_canonical(w.path));
        for (const std::string& name : changed)
            EXPECT_TRUE(recorded.count(fs::weakly_canonical(folder / name)))
                << name << " is not in the record";
        TakeBack(outcome.result.undo, folder.Path(), outcome.result);
        EXPECT_EQ(Files(folder.Path()), before);
    }

    test::TempDir folder, win;
};

TEST_P(OutputFilesTest, ABuildIntoAnEmptyFolderIsClaimedRecordedAndTakenBack) {
    BuildAndTakeBack();
}

TEST_P(OutputFilesTest, ABuildOverAnEarlierOneIsClaimedRecordedAndTakenBack) {
    Build(false);  // the earlier build's files stay
    // Its picture and table hold other bytes now: the second build writes every file anew.
    Spit(folder / "a.png", "PNG-A2");
    Spit(folder / "table.txt", "разг.\tразговорное слово\n");
    BuildAndTakeBack();
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, OutputFilesTest,
    ::testing::Values(Case{"table", "table"}, Case{"csv", "csv"},
                      Case{"dsl", "dsl", false, "lex.dsl.files.zip"},
                      Case{"dsl_abbreviations", "dsl", false, "lex_abrv.dsl"},
                      Case{"dsl_dictzip", "dsl", true, "lex.dsl.files.zip"},
                      Case{"dsl_dictzip_abbreviations", "dsl", true, "lex_abrv.dsl"},
                      Case{"stardict", "stardict", false, "lex.stardict/res/a.png"},
                      Case{"mdict", "mdict", false, "lex.mdd"}, Case{"dictd", "dictd"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace dravik
