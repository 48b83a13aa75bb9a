// The one build driver: a build that fails after its road has written is taken back, of either
// family, so that a build the window reports as not made leaves the folder as it was.
#include "builder/run_build.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "builder/build_driver.h"
#include "builder/output_options.h"
#include "test_support.h"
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

TEST(RunBuild, ABuildThatFailsAfterItsRoadWroteIsTakenBack) {
    struct Case {
        const char* what;
        OutputId output;
        const char* earlier;  // an output of an earlier build, where this one writes
    };
    const Case cases[] = {
        {"exact table", OutputId::ExactOutput(Table), "lex.txt"},
        {"exact bible", OutputId::ExactOutput(BibleDictionary), "lex.idx"},
        {"unicode dsl", OutputId::UnicodeOutput(UnicodeOutputRow("dsl")), "lex.dsl"},
        {"stardict", OutputId::UnicodeOutput(UnicodeOutputRow("stardict")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir folder, win;
        Spit(folder / "lex.htm", W("<p><b>Авва</b> отец<p><b>Ад</b> место<p><b>Аз</b> я"));
        if (c.earlier) Spit(folder / c.earlier, "earlier");
        PieceStore store(win.Path(), kPieceSize);
        AppState state;
        LoadedSource loaded = LoadSource(folder / "lex.htm", store, state);
        store.EnsureFolder();
        BuildInputs inputs;
        inputs.name = W("Словарь");
        inputs.startMarker = "<p><b>";
        inputs.endMarker = "</b>";
        inputs.outputType = c.output.IsUnicode() ? Table : c.output.Row();
        inputs.pieceEntries = loaded.entries;
        BuildOrder order;
        order.output = c.output;
        order.request = MakeBuildRequest(state, inputs);
        if (c.output.IsUnicode())
            order.unicode = UnicodeInputsOf(c.output, order.request,
                                            std::vector<OptionValue>(OutputOptions().size()));
        order.checkScratch = store.Folder() / "tzk";
        const auto before = Files(folder.Path());
        bool built = false;
        order.built = [&](BuildResult& result) {
            built = true;
            EXPECT_NE(Files(folder.Path()), before) << result.outFile;
            throw std::runtime_error("after the road");
        };
        test::RecordingProgress progress;
        EXPECT_THROW(RunBuild(std::move(order), loaded.viewText, store, progress),
                     std::runtime_error);
        EXPECT_TRUE(built);
        EXPECT_EQ(Files(folder.Path()), before);
    }
}

}  // namespace
}  // namespace dravik
