#include "merge/list_order.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

using List = std::vector<std::string>;

TEST(DropTarget, NearestRowHalvesToEven) {
    struct Case {
        double distance;
        int row;
    } cases[] = {{0, 0}, {7, 0}, {8, 0}, {9, 1}, {24, 2}, {40, 2}, {41, 3}, {200, 12}};
    for (const Case& c : cases) EXPECT_EQ(DropTarget(c.distance, 16), c.row) << c.distance;
}

TEST(ReorderEntries, Table) {
    const List abcd{"a", "b", "c", "d"};
    struct Case {
        int selected, target;
        List want;
        int current;
    } cases[] = {
        {1, 1, {"a", "b", "c", "d"}, 1},  // dropped on its own upper half: unchanged
        {1, 2, {"a", "b", "c", "d"}, 1},  // on its own lower half: unchanged
        {0, 3, {"b", "c", "a", "d"}, 2},  // before row 3
        {3, 0, {"d", "a", "b", "c"}, 0},
        {1, 4, {"a", "c", "d", "b"}, 3},  // below the last row: to the end
        {1, 9, {"a", "c", "d", "b"}, 3},
        {-1, 2, {"a", "b", "c", "d"}, -1},  // nothing dragged: the blank copy goes again
    };
    for (const Case& c : cases) {
        ReorderedList r = ReorderEntries(abcd, c.selected, c.target);
        EXPECT_EQ(r.entries, c.want) << c.selected << "->" << c.target;
        EXPECT_EQ(r.current, c.current) << c.selected << "->" << c.target;
    }
    EXPECT_EQ(ReorderEntries({"a", "  ", "", "b"}, 0, 4).entries, (List{"b", "a"}));
}

}  // namespace
}  // namespace dravik
