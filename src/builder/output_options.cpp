/*
 * Holds the table of output options and everything that reads it: lookup by key or flag, the
 * menu's order, the kept string form of a value, and the transfer of values into UnicodeInputs. A
 * kept string becomes an OptionValue in ReadOptionValue, and UnicodeInputsOf hands one value per
 * row to ApplyOption, which lets the row's `apply` store it only if the chosen output takes the
 * option. Values are matched to rows by position, so callers must build them in the table's order.
 */
#include "builder/output_options.h"

#include <algorithm>
#include <stdexcept>

#include "builder/output_types.h"
#include "text/codepage.h"

namespace dravik {
namespace {

// Shared by the four text rows that fill the dictionary's description, author, e-mail and website.
constexpr std::string_view kIfoPrompt = "Текст для файла .ifo словаря StarDict";
// Shared by the rows for the headings' language and the articles' language.
constexpr std::string_view kLanguagePrompt =
    "Язык для заголовка DSL (например Russian, English); без него — по буквам текста";

// A row's index here is also the index of its value in UnicodeInputsOf, so adding or moving a row
// shifts the values behind it; the menu follows menuPlace instead. `outputs` is a mask of option
// bits, and an output takes the row when it has one of them. Each `apply` writes a field no other
// row writes, so the order in which rows are applied does not matter. The rows that MDict shares
// with StarDict store into in.stardict too.
constexpr OutputOption kOptions[] = {
    {
        .key = "DslPacked",
        .outputs = DslDictzipOption,
        .menuPlace = 1,
        .flag = "--dictzip",
        .help = "DSL с --unicode сжать dictzip: NAME.dsl.dz вместо NAME.dsl",
        .caption = "DSL сжатый (.dsl.dz)",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.dslDictzip = v.on; },
    },
    {
        .key = "CsvTextCells",
        .outputs = CsvTextCellsOption,
        .onlyWhereTaken = true,
        .menuPlace = 60,
        .flag = "--csv-text-cells",
        .help = "CSV с --unicode: ячейки, что начинаются с =, +, - или @, записать с апострофом "
                "впереди, чтобы LibreOffice и Excel читали их как текст, а не как формулы",
        .caption = "CSV: ячейки с =, +, -, @ как текст",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.csvTextCells = v.on; },
    },
    {
        .key = "KeepLines",
        .outputs = PlainTextOption,
        .menuPlace = 50,
        .flag = "--keep-lines",
        .help = "Простой текст (.txt): каждую строку оставить строкой; без него строки абзаца, "
                "перенесённые по ширине текста, соединяются в абзац (пустые строки, отступы и "
                "списки остаются)",
        .caption = "Простой текст: не соединять перенесённые строки",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.keepLines = v.on; },
    },
    {
        .key = "Description",
        .kind = OptionKind::Text,
        .outputs = StarDictOption | MdictOption,
        .onlyWhereTaken = true,
        .escapes = true,
        .menuPlace = 20,
        .flag = "--description",
        .help = "StarDict и MDict: описание словаря (по умолчанию имя исходного файла и дата "
                "сборки); \\n в нём — новая строка",
        .caption = "StarDict и MDict: описание",
        .prompt = kIfoPrompt,
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.stardict.description = v.text; },
    },
    {
        .key = "Author",
        .kind = OptionKind::Text,
        .outputs = StarDictOption,
        .onlyWhereTaken = true,
        .menuPlace = 21,
        .flag = "--author",
        .help = "StarDict: автор словаря",
        .caption = "StarDict: автор",
        .prompt = kIfoPrompt,
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.stardict.author = v.text; },
    },
    {
        .key = "Email",
        .kind = OptionKind::Text,
        .outputs = StarDictOption,
        .onlyWhereTaken = true,
        .menuPlace = 22,
        .flag = "--email",
        .help = "StarDict: адрес электронной почты автора",
        .caption = "StarDict: электронная почта",
        .prompt = kIfoPrompt,
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.stardict.email = v.text; },
    },
    {
        .key = "Website",
        .kind = OptionKind::Text,
        .outputs = StarDictOption,
        .onlyWhereTaken = true,
        .menuPlace = 23,
        .flag = "--website",
        .help = "StarDict: сайт словаря",
        .caption = "StarDict: сайт",
        .prompt = kIfoPrompt,
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.stardict.website = v.text; },
    },
    {
        .key = "MergeDuplicates",
        .outputs = StarDictOption | MdictOption,
        .onlyWhereTaken = true,
        .menuPlace = 11,
        .flag = "--merge-duplicates",
        .help = "StarDict и MDict: статьи с одинаковым заголовком в одну запись (через <hr>)",
        .caption = "StarDict и MDict: объединять повторы заголовков",
        .apply = [](UnicodeInputs& in,
                    const OptionValue& v) { in.stardict.mergeDuplicates = v.on; },
    },
    {
        .key = "Alternates",
        .outputs = StarDictOption | MdictOption,
        .onlyWhereTaken = true,
        .menuPlace = 12,
        .flag = "--alternates",
        .help = "StarDict и MDict: заголовок \"colour, color\" или \"Ёлка, или Ель\" — одна "
                "запись, остальные варианты синонимами (в MDict — переадресациями)",
        .caption = "StarDict и MDict: варианты заголовка синонимами",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.stardict.alternates = v.on; },
    },
    {
        .key = "AlternateSeparators",
        .kind = OptionKind::Texts,
        .outputs = StarDictOption | MdictOption,
        .onlyWhereTaken = true,
        .escapes = true,
        .menuPlace = 24,
        .flag = "--alternates-separator",
        .help = "StarDict и MDict: разделитель вариантов заголовка вместо \", \" и \", или \" "
                "(можно несколько раз; \\t — табуляция)",
        .onlyWith = "--alternates",
        .emptyRefusal = "разделитель вариантов (--alternates-separator) пуст",
        .caption = "StarDict и MDict: разделители вариантов",
        .prompt = "Разделители вариантов заголовка через «|» (например «, |; »); без них — «, » и "
                  "«, или »",
        .apply = [](UnicodeInputs& in,
                    const OptionValue& v) { in.stardict.alternateSeparators = v.texts; },
    },
    {
        .key = "StarDictDictzip",
        .outputs = StarDictOption,
        .on = true,
        .negated = true,
        .onlyWhereTaken = true,
        .menuPlace = 10,
        .flag = "--no-dictzip",
        .help = "StarDict: статьи в несжатом NAME.dict вместо NAME.dict.dz",
        .caption = "StarDict: сжатый .dict.dz",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.stardict.dictzip = v.on; },
    },
    {
        .key = "DslUtf8",
        .outputs = DslEncodingOption,
        .sharedFlag = true,
        .menuPlace = 0,
        .flag = "--encoding",
        .help = "Кодировка DSL с --unicode: utf-16 или utf-8",
        .caption = "DSL в UTF-8 (вместо UTF-16)",
        .apply =
            [](UnicodeInputs& in, const OptionValue& v) {
                // Writes the encoding both ways, so a value that is off sets UTF-16 rather than
                // leaving what was there.
                in.dslEncoding = v.on ? DslEncoding::Utf8 : DslEncoding::Utf16LE;
            },
    },
    {
        .key = "DslIndexLanguage",
        .kind = OptionKind::Text,
        .outputs = DslLanguagesOption,
        .sharedFlag = true,
        .menuPlace = 30,
        .flag = "--index-language",
        .help = "Язык заголовков DSL (Russian; с --unicode по буквам заголовков)",
        .emptyRefusal = "язык заголовков (--index-language) не может быть пустым",
        .caption = "DSL: язык заголовков",
        .prompt = kLanguagePrompt,
        .apply =
            [](UnicodeInputs& in, const OptionValue& v) {
                // An empty text means no choice was made: the language already in the inputs stays
                // instead of being replaced by an empty one.
                if (!v.text.empty()) in.indexLanguage = v.text;
            },
    },
    {
        .key = "DslContentsLanguage",
        .kind = OptionKind::Text,
        .outputs = DslLanguagesOption,
        .sharedFlag = true,
        .menuPlace = 31,
        .flag = "--contents-language",
        .help = "Язык статей DSL (Russian; с --unicode по буквам статей)",
        .emptyRefusal = "язык статей (--contents-language) не может быть пустым",
        .caption = "DSL: язык статей",
        .prompt = kLanguagePrompt,
        .apply =
            [](UnicodeInputs& in, const OptionValue& v) {
                // As for the headings' language, an empty text leaves the inputs as they are.
                if (!v.text.empty()) in.contentsLanguage = v.text;
            },
    },
    {
        .key = "Abbreviations",
        .kind = OptionKind::Text,
        .outputs = AbbreviationsOption,
        .onlyWhereTaken = true,
        .file = true,
        .menuPlace = 40,
        .flag = "--abbreviations",
        .help = "DSL с --unicode и StarDict: таблица сокращений (UTF-8, строки «помета<TAB>"
                "расшифровка»): в DSL пометы [p]…[/p] и NAME_abrv.dsl, в StarDict — title",
        .caption = "Пометы: таблица сокращений",
        .prompt = "Таблица сокращений (UTF-8, строки «помета<TAB>расшифровка»)",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.abbreviationsFile = v.text; },
    },
    {
        .key = "AbbreviationsTemplate",
        .kind = OptionKind::Text,
        .outputs = AbbreviationsOption,
        .onlyWhereTaken = true,
        .file = true,
        .commandLineOnly = true,
        .menuPlace = 41,
        .flag = "--abbreviations-template",
        .help = "DSL с --unicode и StarDict: записать найденные пометы в FILE заготовкой таблицы "
                "для --abbreviations (самые частые первыми, расшифровки вписать)",
        .caption = "Пометы: заготовка таблицы",
        .prompt = "Файл для заготовки таблицы сокращений",
        .apply = [](UnicodeInputs& in, const OptionValue& v) { in.abbreviationsTemplate = v.text; },
    },
};

}  // namespace

// The span looks into a table that lives as long as the program, so callers may keep it and
// pointers to its rows.
std::span<const OutputOption> OutputOptions() {
    return kOptions;
}

// Looks through the rows in order and returns a reference into the table. The key must exist: an
// unknown one is a mistake in the calling code and throws instead of giving an empty result.
const OutputOption& OutputOptionOf(std::string_view key) {
    for (const OutputOption& option : kOptions)
        if (option.key == key) return option;
    throw std::out_of_range("no option " + std::string(key));
}

// The same search by the command line's flag, compared whole with its leading dashes: "--dictzip"
// finds the DslPacked row, "dictzip" throws.
const OutputOption& OutputOptionWithFlag(std::string_view flag) {
    for (const OutputOption& option : kOptions)
        if (option.flag == flag) return option;
    throw std::out_of_range("no option of flag " + std::string(flag));
}

// Returns pointers to the table's own rows, without those meant for the command line only. The
// index in this list is therefore not the index of a row's value: DslUtf8 with menuPlace 0 comes
// first here but stands behind StarDictDictzip in the table.
std::vector<const OutputOption*> MenuOrder() {
    std::vector<const OutputOption*> rows;
    for (const OutputOption& option : kOptions)
        if (!option.commandLineOnly) rows.push_back(&option);
    // The sort is stable, so rows given the same menuPlace would keep the table's order.
    std::ranges::stable_sort(rows, {}, &OutputOption::menuPlace);
    return rows;
}

// Turns a kept string into a value; KeptForm is the way back. The row's own default (`on`) is not
// looked at here, so a caller with nothing kept has to supply the default itself.
OptionValue ReadOptionValue(const OutputOption& option, const std::string& kept) {
    OptionValue value;
    switch (option.kind) {
        case OptionKind::Flag:
            // Only "1" is on; an empty string or any other text reads as off.
            value.on = kept == "1";
            break;
        case OptionKind::Texts:
            // "|" parts the texts; an empty part is none.
            for (size_t from = 0; from <= kept.size();) {
                // min turns npos into the string's end, so the last part needs no case of its own.
                // For ", |; " the bars are 2 and then 5 (the size), giving ", " and "; "; `from`
                // becomes 6 and the loop ends. An empty string yields no texts.
                const size_t bar = std::min(kept.find('|', from), kept.size());
                if (bar > from) value.texts.push_back(kept.substr(from, bar - from));
                from = bar + 1;
            }
            // The string is kept whole beside its parts, because KeptForm writes back `text` and
            // does not join `texts`.
            value.text = kept;
            break;
        case OptionKind::Text:
            value.text = kept;
            break;
    }
    return value;
}

// For a Texts option this is the string as entered, empty parts and all, so reading and keeping it
// again changes nothing. A value whose `texts` were filled without `text` would be kept as an
// empty string.
std::string KeptForm(const OutputOption& option, const OptionValue& value) {
    if (option.kind == OptionKind::Flag) return value.on ? "1" : "0";
    return value.text;
}

// inputs.row must be set before the call, since it names the output whose option bits are tested.
// An option the output does not take is passed over without an error, and its field keeps what it
// had.
void ApplyOption(const OutputOption& option, const OptionValue& value, UnicodeInputs& inputs) {
    if ((UnicodeOutputAt(inputs.row).options & option.outputs) != 0) option.apply(inputs, value);
}

// Gathers the inputs of a Unicode build from the request and one value per option. Both throws
// guard rules of the caller: the output must be a Unicode one, as only those have a row here, and
// `values` must be as long as the table.
UnicodeInputs UnicodeInputsOf(OutputId output, const BuildRequest& request,
                              std::span<const OptionValue> values) {
    if (!output.IsUnicode()) throw std::invalid_argument("UnicodeInputsOf: no Unicode output");
    if (values.size() != OutputOptions().size())
        throw std::invalid_argument("UnicodeInputsOf: a value for each option");
    UnicodeInputs in;
    // Set before the loop below, because ApplyOption reads the row to decide which options count.
    in.row = output.Row();
    // The request holds the name in Windows-1251, while the inputs take it in UTF-8; the markers
    // are passed on as the request has them.
    in.name = Cp1251ToUtf8(request.name);
    in.startMarker = request.startMarker;
    in.endMarker = request.endMarker;
    in.pieceCount = request.Pieces();
    in.review = true;
    // The value at `k` belongs to the table's row `k`, not to the menu's row `k`.
    for (size_t k = 0; k < OutputOptions().size(); ++k)
        ApplyOption(OutputOptions()[k], values[k], in);
    return in;
}

// Whether at least one Unicode output has one of the bits in `outputs`. For 0 the answer is false,
// unlike TypesTaking, where 0 stands for all outputs.
bool TakenBySome(unsigned outputs) {
    return std::ranges::any_of(UnicodeOutputs(), [outputs](const UnicodeOutputForm& output) {
        return (output.options & outputs) != 0;
    });
}

// Lists the --type names of the outputs that take one of the bits, in the order of UnicodeOutputs,
// for use in a sentence. The caller gives the join before the last name with its own blanks, as it
// is inserted unchanged. When no output matches, the result is empty.
std::string TypesTaking(unsigned outputs, const char* lastJoin) {
    std::vector<std::string_view> names;
    for (const UnicodeOutputForm& output : UnicodeOutputs())
        if (outputs == 0 || (output.options & outputs) != 0) names.push_back(output.option);
    std::string list;
    // The first name is tested first, so a single name gets no join. Three names A, B, C with the
    // join " или " give "A, B или C", and two give "A или B".
    for (size_t k = 0; k < names.size(); ++k)
        list += (k == 0 ? "" : k + 1 == names.size() ? lastJoin : ", ") + std::string(names[k]);
    return list;
}

}  // namespace dravik
