// The one name of an output, of either family, and its entry of the type list, which the window
// and its kept setting use.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "builder/output_types.h"

namespace dravik {
namespace {

TEST(OutputId, EachEntryOfTheTypeListNamesOneOutput) {
    // The entries as the type list has always shown them (and the setting keeps them).
    const struct {
        int entry;
        OutputId::Family family;
        int row;
        const char* option;
    } cases[] = {
        {0, OutputId::Family::Exact, BibleDictionary, "bible"},
        {1, OutputId::Family::Exact, Table, "table"},
        {2, OutputId::Family::Exact, Csv, "csv"},
        {3, OutputId::Family::Exact, Dsl, "dsl"},
        {4, OutputId::Family::Unicode, 0, "table"},
        {5, OutputId::Family::Unicode, 1, "csv"},
        {6, OutputId::Family::Unicode, 2, "dsl"},
        {7, OutputId::Family::Unicode, 3, "stardict"},
        {8, OutputId::Family::Unicode, 4, "mdict"},
        {9, OutputId::Family::Unicode, 5, "dictd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::optional<OutputId> id = OutputId::FromEntry(c.entry);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->family(), c.family);
        EXPECT_EQ(id->Row(), c.row);
        EXPECT_EQ(id->Entry(), c.entry);
        EXPECT_EQ(id->Option(), c.option);
        EXPECT_EQ(*id, c.family == OutputId::Family::Exact ? OutputId::ExactOutput(c.row)
                                                           : OutputId::UnicodeOutput(c.row));
    }
    const int entries = static_cast<int>(Outputs().size() + UnicodeOutputs().size());
    for (const int none : {-1, entries, 100}) EXPECT_FALSE(OutputId::FromEntry(none)) << none;
    EXPECT_THROW(OutputId::ExactOutput(static_cast<int>(Outputs().size())), std::out_of_range);
    EXPECT_THROW(OutputId::UnicodeOutput(-1), std::out_of_range);
}

}  // namespace
}  // namespace dravik
