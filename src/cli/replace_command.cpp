// dravik-cli replace: the replace dialog's button on a file, without a window.
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "replace/replace_engine.h"
#include "replace/unicode_replace.h"
#include "text/codepage.h"
#include "text/encoding.h"
#include "workspace/file_claims.h"
#include "workspace/file_store.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"

namespace dravik::cli {
namespace {

// The strings are kept as typed, in UTF-8; which conversion they get depends on the encoding found
// at load. The default selection "0:0" is an empty one at the start of the text.
struct ReplaceArgs {
    std::string file, find, with, selection = "0:0", clipboard;
    ReplaceMode mode = ReplaceMode::Everywhere;
    bool matchCase = false;
    bool force = false;
    std::string sourceEncoding;  // empty: found at load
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

// Accepts the text only when all of it is a decimal number that fits size_t. from_chars takes no
// sign or leading blank for an unsigned type, the comparison with the end refuses "12x", and a
// number too large sets ec.
bool ReadCount(std::string_view text, size_t& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// START:LENGTH, both decimal.
void ParseSelection(const std::string& text, size_t& start, size_t& length) {
    // Cut at the first colon, so "3:4:5" is refused: its second half "4:5" isn't a number to its
    // end. "5:" fails too, on the empty length.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !ReadCount(std::string_view(text).substr(0, colon), start) ||
        !ReadCount(std::string_view(text).substr(colon + 1), length))
        throw Failure{"--selection: ожидается НАЧАЛО:ДЛИНА (числа от 0), получено \"" + text +
                      "\""};
}

// `what` is the option's name, so the message tells which argument was not valid UTF-8.
std::u32string Unicode(const std::string& what, const std::string& utf8) {
    auto text = Utf8ToUnicode(utf8);
    if (!text) throw Failure{what + ": текст не в UTF-8"};
    return *text;
}

// A file in UTF-8, UTF-16 or a code page other than Windows-1251: replaced in on its own
// characters (a "&#N;" in it is text like any other) and written back in its encoding, BOM and
// all, every character outside the replacements as it was.
int ReplaceInEncodedFile(const ReplaceArgs& args, const Encoding& encoding, size_t start,
                         size_t length, const std::filesystem::path& folder) {
    // The bytes are read again because LoadSource gives this file's text already converted; here
    // it is decoded straight to code points, and a text that doesn't fit the encoding stops the
    // run before anything is written.
    const std::string bytes = ReadText(args.file);
    auto text = DecodeText(bytes, encoding);
    if (!text) throw Failure{"текст файла не в кодировке " + encoding.name + ": " + args.file};
    // This road holds the whole text in one string, so there are no pieces to go through.
    if (args.mode == ReplaceMode::AllPieces)
        throw Failure{"--mode pieces: файл в кодировке " + encoding.name +
                      " не разбивается на части; используйте --mode everywhere"};
    const size_t n = text->size();
    // Compared by subtraction, so that a huge START plus LENGTH can't wrap around. With n = 10,
    // "8:2" passes and "8:3" fails (3 > 2); "10:0" at the very end is allowed. The units are code
    // points, not bytes.
    if (start > n || length > n - start)
        throw Failure{"--selection " + args.selection + " выходит за пределы текста (" +
                      std::to_string(n) + " символов)"};
    CheckWritableFolder(folder);

    const std::u32string clipboard = Unicode("--clipboard", args.clipboard);
    // Must come before the replacement's expansion, which is handed the expanded find text. There
    // is no such text yet for the find box itself, hence the empty string.
    const std::u32string find =
        ExpandCodesUnicode(Unicode("--find", args.find), kFindBox, U"", clipboard);
    const std::u32string with =
        ExpandCodesUnicode(Unicode("--with", args.with), kReplaceBox, find, clipboard);
    // Changes the text in place and returns how many replacements were made; the count decides
    // below whether the file is written at all.
    const int64_t count =
        ReplaceUnicode(*text, find, with, args.matchCase, args.mode, start, length);
    // With nothing replaced the file isn't touched, not even rewritten with the same text.
    if (count > 0) {
        std::string out;
        try {
            // The whole output is encoded in memory before the file is opened for writing, so a
            // replacement character the encoding lacks leaves the file as it was.
            out = EncodeText(*text, encoding);
        } catch (const EncodingError& e) {
            // Room for "U+" and up to eight hex digits with the closing zero; %04X pads short
            // values, so 0x416 prints as U+0416.
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(e.CodePoint()));
            throw Failure{std::string("замена даёт символ ") + code + ", которого нет в " +
                          encoding.name + "; файл не изменён"};
        }
        WriteExact(args.file, out);
    }
    // A text not found is a normal result: it is reported on stdout and the exit status is 0 as
    // well.
    WriteStdout(count == 0 ? "Текст не найден\n" : "Всего замен:" + std::to_string(count) + "\n");
    return 0;
}

// Checks the arguments, claims and loads the file, and then takes one of two roads. A file
// converted at load goes to ReplaceInEncodedFile with the arguments as typed; any other is
// replaced in as Windows-1251 bytes, using the converted options, and may be split into pieces.
int RunReplace(const ReplaceArgs& args) {
    ReplaceOptions options;
    std::string clipboard;
    // A character Windows-1251 lacks is bad input only in a Windows-1251 file.
    std::optional<Failure> notInCodePage;
    // The first string that can't be converted ends the try and leaves the rest unset. That does
    // no harm: the encoded road doesn't use these values, and the other one throws the remembered
    // Failure before it reads them.
    try {
        options.findBox = ToCp1251("--find", args.find);
        options.replaceBox = ToCp1251("--with", args.with);
        clipboard = ToCp1251("--clipboard", args.clipboard);
    } catch (const Failure& f) {
        notInCodePage = f;
    }
    options.mode = args.mode;
    options.matchCase = args.matchCase;
    if (args.find.empty()) throw Failure{"искомый текст (--find) не может быть пустым"};
    size_t start = 0, length = 0;
    // Parsed before the file is claimed and loaded, so a malformed selection fails at once;
    // whether it fits the text can be checked only after the load.
    ParseSelection(args.selection, start, length);

    // Held to the end of the run: a build or replace over the file meanwhile refuses.
    const std::filesystem::path written[] = {args.file};
    const FileClaims claims = ClaimRun(args.file, written);
    // Declared before the store that works in its path, so it is destroyed after the store.
    RunFolder folder;
    PieceStore store(folder.Path());
    AppState state;
    state.WinDir = folder.Path();
    // Besides the returned text this fills the store with the pieces of a split file, and `state`
    // with the source's folder, its stamp and the current piece, which the steps below rely on.
    LoadedSource loaded = LoadSource(args.file, store, state, args.sourceEncoding);
    // Written back, each bad sequence would become the three bytes of U+FFFD: nothing is.
    if (loaded.convertedAtLoad && loaded.bad.count > 0)
        throw Failure{"в файле неверных последовательностей байтов " + loaded.encoding.name + ": " +
                      std::to_string(loaded.bad.count) + ", первая на смещении " +
                      std::to_string(loaded.bad.first) +
                      "; замена записала бы вместо них U+FFFD, файл не изменён (заменить в "
                      "байтах файла как в Windows-1251: --source-encoding windows-1251)"};
    if (loaded.convertedAtLoad)
        return ReplaceInEncodedFile(args, loaded.encoding, start, length, state.SrcFolder);
    // Only now is it known that the file is treated as Windows-1251, so the conversion failure
    // kept above counts.
    if (notInCodePage) throw *notInCodePage;
    QuietSink sink(clipboard);
    // A text that was not split lies whole in the view, and the store has no pieces to walk
    // through.
    if (options.mode == ReplaceMode::AllPieces && !loaded.split)
        throw Failure{"--mode pieces: файл не длиннее " + std::to_string(store.PieceSize()) +
                      " символов и не разбит на части; используйте --mode everywhere"};
    // For a split file this is the length of the first piece, the one in the view, so the
    // selection can't reach into later pieces. It is taken here because the text is moved into the
    // view below.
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
    // Gives ReplaceAll access to the store and to `state`, so that it can go on from the view's
    // piece to the others.
    PieceWalk walk{store, state, entries, 1};
    ReplaceResult result = ReplaceAll(options, view, sink, &walk);

    // The file is written over in place, as an editor saves it: no backup, but flushed, and
    // only when no other program changed it since it was read.
    if (ChangedSince(args.file, state.SrcStamp) && !args.force)
        throw Failure{ChangedSourceRefusal("Файл " + args.file +
                                           " изменён другой программой после загрузки; он не "
                                           "перезаписан.")};
    if (loaded.split) {
        // The view holds the newest text of the current piece, so it goes back to the store before
        // Join; otherwise the joined file would carry that piece's stored text. The number comes
        // from `state`, since a walk through the pieces can end on another piece than the first.
        store.SavePiece(state.CurPiece, view.Str());
        WriteKept(args.file, store.Join(entries), false, false);
    } else {
        WriteKept(args.file, view.Str(), false, false);
    }
    WriteStdout(result.resultText + "\n");
    return 0;
}

Command AddReplace(CLI::App& parent) {
    // Static for the parser's references and for the lambda, both of which are used after this
    // function returns.
    static ReplaceArgs a;
    CLI::App* replace = parent.add_subcommand(
        "replace", "Заменить всё: искомый текст на замену в файле, как в окне \"Замена\"");
    replace->add_option("FILE", a.file, "Файл, в котором заменять")->required();
    replace->add_option("--find", a.find, "Найти (со спецкодами ^p ^l ^t ^c ^N\\^ ^& ^^)")
        ->required();
    // Required, yet it may be empty: "--with=" deletes what is found. An empty --find gets past
    // the parser in the same way and is refused in RunReplace.
    replace->add_option("--with", a.with, "Заменить на (те же спецкоды)")->required();
    // The transformer turns the word into the enum's value without regard to case and refuses
    // words outside this table, so RunReplace gets a ready mode. A new mode needs a row here and a
    // word in the help text.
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
    replace->add_option("--source-encoding", a.sourceEncoding,
                        "Кодировка файла (utf-8, utf-16le, utf-16be, koi8-r, cp866, "
                        "windows-1251, ...); по умолчанию определяется по файлу");
    replace->footer(
        "Выводит \"Всего замен:N\" или \"Текст не найден\". Файл переписывается точно, без "
        "добавленного конца строки.\nЗначение, начинающееся с \"-\", задаётся через \"=\": "
        "--find=-x\n");
    return {replace, [] { return RunReplace(a); }};
}

const RegisterCommand kReplace(AddReplace);

}  // namespace
}  // namespace dravik::cli
