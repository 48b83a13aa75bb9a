// The options of the Unicode outputs, each declared once: its kind, default, the outputs that
// take it, its key in the settings, its flag of dravik-cli build and the flag's help, and its
// place and caption in the window's options menu. The window's menu and the settings it keeps,
// the command line's flags and their checks, and the inputs of a build are all made from
// OutputOptions(); an option is added as one row of it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/unicode_road.h"

namespace dravik {

enum class OptionKind {
    Flag,   // on or off: kept as "1" or "0", a menu check, a flag without a value
    Text,   // a text (UTF-8): a menu entry asking for it, a flag with one value
    Texts,  // texts: kept parted by "|", asked as such; a flag given once for each
};

// An option's value, as the settings hold it (Flag: `on`; Text: `text`; Texts: `texts`, and
// `text` the kept form parted by "|").
struct OptionValue {
    bool on = false;
    std::string text;
    std::vector<std::string> texts;
};

struct OutputOption {
    std::string_view key;  // in the settings section [Dravik]; the menu entry's object name
    OptionKind kind = OptionKind::Flag;
    unsigned outputs = 0;  // the UnicodeOption values of the outputs that take it
    bool on = false;       // Flag: its value until one is set
    // The flag is declared among the exact roads' flags (it means something to them too, or
    // takes a value the Unicode road reads by its own rules), with `help`; its value is read
    // there, not through `apply`.
    bool sharedFlag = false;
    bool negated = false;  // Flag: the flag turns the option off (--no-...)
    // The flag given for an output that does not take it is refused as "FLAG применим только к
    // --type ..." (the types that take it).
    bool onlyWhereTaken = false;
    // The command line reads "\n", "\t", "\\" and "\r" in the flag's value(s).
    bool escapes = false;
    // Text: the path of a file (UTF-8), which the menu asks for in a file dialog.
    bool file = false;
    // Only on the command line: the window's menu does not offer it.
    bool commandLineOnly = false;
    // The menu: its place (the group is place / 10, groups parted by a line).
    int menuPlace = 0;
    std::string_view flag;  // of dravik-cli build
    std::string_view help;  // the flag's help
    // The flag is taken only together with this one (refused as "FLAG применим только с ...").
    std::string_view onlyWith = {};
    // An empty value given on the command line is refused with this message.
    std::string_view emptyRefusal = {};
    // The menu's caption, and of a text the question of the box that asks for it.
    std::string_view caption;
    std::string_view prompt = {};
    // Sets the build's inputs from the value.
    void (*apply)(UnicodeInputs& inputs, const OptionValue& value) = nullptr;
};

// Every option, in the order of the command line's help.
std::span<const OutputOption> OutputOptions();

// The row of `key`; throws std::out_of_range for a key that is none.
const OutputOption& OutputOptionOf(std::string_view key);
// The row whose flag is `flag`; throws std::out_of_range for a flag that is none.
const OutputOption& OutputOptionWithFlag(std::string_view flag);

// The rows in the order of the window's menu (those only of the command line left out).
std::vector<const OutputOption*> MenuOrder();

// The value `kept` of the settings (or the default's, for none) as `option` reads it.
OptionValue ReadOptionValue(const OutputOption& option, const std::string& kept);
// The form of `value` in the settings.
std::string KeptForm(const OutputOption& option, const OptionValue& value);

// Sets `inputs` from `value` of `option` when the output of `inputs.row` takes it; an option
// kept for another output leaves them as they are.
void ApplyOption(const OutputOption& option, const OptionValue& value, UnicodeInputs& inputs);

// The inputs of a build of Unicode output `output` as the window asks for it: the name, the
// markers and the pieces of `request` (the exact road's request of the boxes), the output in
// the view afterwards, and of the options `values` (a value of each row of OutputOptions(), in
// its order) those the output takes. Throws std::invalid_argument for an exact output or
// values of another number.
UnicodeInputs UnicodeInputsOf(OutputId output, const BuildRequest& request,
                              std::span<const OptionValue> values);

// Whether some row of UnicodeOutputs() takes an option of `outputs` (UnicodeOption values).
bool TakenBySome(unsigned outputs);

// The --type values of the Unicode outputs that take an option of `outputs`, as "a", "a или
// b", ...; all of them, as "a, b и c" (`lastJoin` " и "), for none.
std::string TypesTaking(unsigned outputs, const char* lastJoin = " или ");

}  // namespace dravik
