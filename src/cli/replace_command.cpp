// dravik-cli replace: the replace dialog's button on a file, without a window.
#include <charconv>
#include <map>

#include "app/file_store.h"
#include "app/load_source.h"
#include "app/piece_store.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "replace/replace_engine.h"

namespace dravik::cli {
namespace {

struct ReplaceArgs {
    std::string file, find, with, selection = "0:0", clipboard;
    ReplaceMode mode = ReplaceMode::Everywhere;
    bool matchCase = false;
    bool force = false;
};

// Nothing to draw; "^c" stands for the text given on the command line.
class QuietSink : public ReplaceSink {
  public:
    explicit QuietSink(std::string clipboard) : clipboard_(std::move(clipboard)) {}
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string ClipboardText() override { return clipboard_; }

  private:
    std::string clipboard_;
};

bool ReadCount(std::string_view text, size_t& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// START:LENGTH, both decimal.
void ParseSelection(const std::string& text, size_t& start, size_t& length) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !ReadCount(std::string_view(text).substr(0, colon), start) ||
        !ReadCount(std::string_view(text).substr(colon + 1), length))
        throw Failure{"--selection: ожидается НАЧАЛО:ДЛИНА (числа от 0), получено \"" + text +
                      "\""};
}

int RunReplace(const ReplaceArgs& args) {
    ReplaceOptions options;
    options.findBox = ToCp1251("--find", args.find);
    options.replaceBox = ToCp1251("--with", args.with);
    options.mode = args.mode;
    options.matchCase = args.matchCase;
    QuietSink sink(ToCp1251("--clipboard", args.clipboard));
    if (options.findBox.empty()) throw Failure{"искомый текст (--find) не может быть пустым"};
    size_t start = 0, length = 0;
    ParseSelection(args.selection, start, length);

    RunFolder folder;
    PieceStore store(folder.Path());
    AppState state;
    state.WinDir = folder.Path();
    LoadedSource loaded = LoadSource(args.file, store, state);
    if (options.mode == ReplaceMode::AllPieces && !loaded.split)
        throw Failure{"--mode pieces: файл не длиннее " + std::to_string(store.PieceSize()) +
                      " символов и не разбит на части; используйте --mode everywhere"};
    const size_t n = loaded.viewText.size();
    if (start > n || length > n - start)
        throw Failure{"--selection " + args.selection + " выходит за пределы текста (" +
                      std::to_string(n) + " символов" +
                      (loaded.split ? " в первой части файла)" : ")")};
    CheckWritableFolder(state.SrcFolder);
    CheckReplaceable(args.file);

    MemoryView view(std::move(loaded.viewText));
    view.SetSelStart(start);
    view.SetSelLength(length);
    const int entries = static_cast<int>(loaded.entries.size());
    PieceWalk walk{store, state, entries, 1};
    ReplaceResult result = ReplaceAll(options, view, sink, &walk);

    // The file is written over in place, as an editor saves it: no backup, but flushed, and
    // only when no other program changed it since it was read.
    if (ChangedSince(args.file, state.SrcStamp) && !args.force)
        throw Failure{ChangedSourceRefusal("Файл " + args.file +
                                           " изменён другой программой после загрузки; он не "
                                           "перезаписан.")};
    if (loaded.split) {
        store.SavePiece(state.CurPiece, view.Str());
        WriteKept(args.file, store.Join(entries), false, false);
    } else {
        WriteKept(args.file, view.Str(), false, false);
    }
    WriteStdout(result.resultText + "\n");
    return 0;
}

Command AddReplace(CLI::App& parent) {
    static ReplaceArgs a;
    CLI::App* replace = parent.add_subcommand(
        "replace", "Заменить всё: искомый текст на замену в файле, как в окне \"Замена\"");
    replace->add_option("FILE", a.file, "Файл, в котором заменять")->required();
    replace->add_option("--find", a.find, "Найти (со спецкодами ^p ^l ^t ^c ^N\\^ ^& ^^)")
        ->required();
    replace->add_option("--with", a.with, "Заменить на (те же спецкоды)")->required();
    const std::map<std::string, ReplaceMode> modes{{"everywhere", ReplaceMode::Everywhere},
                                                   {"below", ReplaceMode::Below},
                                                   {"above", ReplaceMode::Above},
                                                   {"in", ReplaceMode::InSelection},
                                                   {"outside", ReplaceMode::OutsideSelection},
                                                   {"pieces", ReplaceMode::AllPieces}};
    replace
        ->add_option("--mode", a.mode,
                     "Где заменять: everywhere (по умолчанию), below, above, in, outside, pieces")
        ->transform(CLI::CheckedTransformer(modes, CLI::ignore_case))
        ->option_text("MODE");
    replace->add_option("--selection", a.selection,
                        "Выделение НАЧАЛО:ДЛИНА в символах от 0 (по умолчанию 0:0)");
    replace->add_flag("--case", a.matchCase, "Учитывать регистр");
    replace->add_flag("--force", a.force,
                      "Записать поверх файла, даже если его изменила другая программа");
    replace->add_option("--clipboard", a.clipboard,
                        "Текст, который означает ^c (по умолчанию пусто)");
    replace->footer(
        "Выводит \"Всего замен:N\" или \"Текст не найден\". Файл переписывается точно, без "
        "добавленного конца строки.\nЗначение, начинающееся с \"-\", задаётся через \"=\": "
        "--find=-x\n");
    return {replace, [] { return RunReplace(a); }};
}

const RegisterCommand kReplace(AddReplace);

}  // namespace
}  // namespace dravik::cli
