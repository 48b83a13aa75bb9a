// The table of the Unicode outputs' options: each row names its own key and flag, is taken by
// some output, and reads back the form the settings keep.
#include "builder/output_options.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "builder/output_types.h"

namespace dravik {
namespace {

TEST(OutputOptions, EachRowHasItsOwnKeyFlagAndMenuPlaceAndSomeOutputTakesIt) {
    std::set<std::string_view> keys, flags;
    std::set<int> places;
    for (const OutputOption& option : OutputOptions()) {
        EXPECT_TRUE(keys.insert(option.key).second) << option.key;
        EXPECT_TRUE(flags.insert(option.flag).second) << option.key;
        EXPECT_TRUE(places.insert(option.menuPlace).second) << option.key;
        EXPECT_TRUE(TakenBySome(option.outputs)) << option.key;
        EXPECT_FALSE(option.caption.empty() || option.help.empty()) << option.key;
        EXPECT_EQ(option.prompt.empty(), option.kind == OptionKind::Flag) << option.key;
        EXPECT_NE(option.apply, nullptr) << option.key;
        EXPECT_EQ(&OutputOptionOf(option.key), &option);
        EXPECT_EQ(&OutputOptionWithFlag(option.flag), &option);
        if (!option.onlyWith.empty()) {
            EXPECT_NO_THROW(OutputOptionWithFlag(option.onlyWith));
        }
    }
    EXPECT_THROW(OutputOptionOf("Nothing"), std::out_of_range);
}

// A caption that names StarDict names MDict beside it exactly when MDict takes the option too,
// so that the menu does not hide from an MDict build what it sets.
TEST(OutputOptions, ACaptionNamesBothDictionariesThatTakeTheOption) {
    for (const OutputOption& option : OutputOptions()) {
        SCOPED_TRACE(option.key);
        const bool stardict = (option.outputs & StarDictOption) != 0;
        const bool mdict = (option.outputs & MdictOption) != 0;
        if (stardict && mdict) {
            EXPECT_TRUE(option.caption.starts_with("StarDict и MDict: ")) << option.caption;
        } else if (stardict) {
            EXPECT_TRUE(option.caption.starts_with("StarDict: ")) << option.caption;
        }
    }
    // The keys the settings keep stay as they were.
    EXPECT_EQ(OutputOptionOf("Description").caption, "StarDict и MDict: описание");
    EXPECT_EQ(OutputOptionOf("AlternateSeparators").caption,
              "StarDict и MDict: разделители вариантов");
}

TEST(OutputOptions, KeptValuesReadBackAsTheyWereKept) {
    struct Case {
        const char* key;
        std::string kept;
        std::vector<std::string> texts;  // of a Texts row
    } cases[] = {
        {"DslUtf8", "1", {}},
        {"StarDictDictzip", "0", {}},
        {"Author", "Иван Петров", {}},
        {"AlternateSeparators", ", |; ||", {", ", "; "}},
        {"AlternateSeparators", "", {}},
    };
    for (const Case& c : cases) {
        const OutputOption& option = OutputOptionOf(c.key);
        const OptionValue value = ReadOptionValue(option, c.kept);
        EXPECT_EQ(KeptForm(option, value), c.kept) << c.key;
        EXPECT_EQ(value.texts, c.texts) << c.key;
    }
    EXPECT_EQ(KeptForm(OutputOptionOf("StarDictDictzip"), OptionValue{true, {}, {}}), "1");
}

// What of the inputs an option may set.
auto OptionsOf(const UnicodeInputs& in) {
    const StarDictOptions& d = in.stardict;
    return std::tuple(in.dslEncoding, in.dslDictzip, in.indexLanguage, in.contentsLanguage,
                      d.description, d.author, d.email, d.website, d.mergeDuplicates, d.alternates,
                      d.alternateSeparators, d.dictzip, in.abbreviationsFile,
                      in.abbreviationsTemplate, in.csvTextCells, in.keepLines);
}

TEST(OutputOptions, EachOptionReachesTheInputsOfTheOutputsThatTakeItAndNoOthers) {
    for (const OutputOption& option : OutputOptions())
        for (int row = 0; row < static_cast<int>(UnicodeOutputs().size()); ++row) {
            UnicodeInputs unset;
            unset.row = row;
            OptionValue value;
            value.on = !option.on;
            value.text = "German";
            value.texts = {"; "};
            UnicodeInputs in = unset;
            ApplyOption(option, value, in);
            const bool takes = (UnicodeOutputAt(row).options & option.outputs) != 0;
            EXPECT_EQ(OptionsOf(in) != OptionsOf(unset), takes)
                << option.key << " " << UnicodeOutputAt(row).option;
        }
}

}  // namespace
}  // namespace dravik
