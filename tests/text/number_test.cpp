#include "text/number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravik {
namespace {

TEST(ReadNumber, Table) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {" 1: Контекстное меню", 1},
        {"-1: x", -1},
        {"+7", 7},
        {"Создаётся...", 0},
        {"", 0},
        {"1 69 2004", 1692004},  // blanks are skipped between digits
        {" \t\n7", 7},
        {"3.5e2x", 350},
        {".25", 0.25},
        {"1e", 1},
        {"1e+", 1},
        {"2E3", 2000},
        {"1d3", 1},  // only E starts an exponent
        {"&H1F", 31},
        {"&hff", 255},
        {"&Hello", 14},  // "&He": hexadecimal E, then "l" stops
        {"&O17", 15},
        {"&o8", 0},
        {"&x", 0},
        {"& H 1 0", 16},
        {"12,5", 12},
        {"1.2.3", 1.2},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(ReadNumber("9e999")));
    EXPECT_EQ(ReadNumber("1e-999"), 0);
}

}  // namespace
}  // namespace dravik
