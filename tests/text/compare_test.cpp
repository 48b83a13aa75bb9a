#include "text/compare.h"

#include <gtest/gtest.h>

#include <random>

#include "test_support.h"

namespace dravik {
namespace {
using test::W;

TEST(Case, TablesCoverLatinAndCyrillic) {
    EXPECT_EQ(UpperCase(W("abc АбвЁё ђѓєїіў µ")), W("ABC АБВЁЁ ЂЃЄЇІЎ µ"));
    EXPECT_EQ(LowerCase(W("ABC АБВЁЁ ЂЃЄЇІЎ")), W("abc абвёё ђѓєїіў"));
}

TEST(Case, WordCapitals) {
    EXPECT_EQ(WordCapitals(W("аарон и МОИСЕЙ")), W("Аарон И Моисей"));
    // Every separator starts a word; punctuation does not.
    EXPECT_EQ(WordCapitals(W("а\tб\nв\rг\vд\fе")), W("А\tБ\nВ\rГ\vД\fЕ"));
    EXPECT_EQ(WordCapitals(std::string("x\0y", 3)), std::string("X\0Y", 3));
    EXPECT_EQ(WordCapitals(W("(аарон) ад-АД")), W("(аарон) Ад-ад"));
}

TEST(Find, ExactAndText) {
    const std::string text = W("Дом, ДОМ и дом");
    EXPECT_EQ(Find(text, W("дом"), Compare::Exact), 11u);
    EXPECT_EQ(Find(text, W("дом"), Compare::Text), 0u);
    EXPECT_EQ(Find(text, W("дом"), Compare::Text, 1), 5u);
    EXPECT_EQ(Find(text, "", Compare::Text), std::string::npos);
    EXPECT_EQ(Find(text, W("домик"), Compare::Text), std::string::npos);
    EXPECT_EQ(Find("<P><B>x", "<p><b>", Compare::Text), 0u);
    EXPECT_EQ(Find("ab", "abc", Compare::Text), std::string::npos);
    EXPECT_EQ(Find("abc", "c", Compare::Exact, 3), std::string::npos);
}

TEST(ReplaceAll, LeftToRightWithoutOverlapOrRescan) {
    struct Case {
        std::string text, find, with, want;
        size_t count;
    } cases[] = {
        {"aaaa", "aa", "a", "aa", 2},
        {"aaa", "aa", "b", "ba", 1},
        {"abab", "ab", "abab", "abababab", 2},  // the inserted text is not searched again
        {"\r\n\r\n\r\n", "\r\n\r\n", "\r\n", "\r\n\r\n", 1},
        {"xyz", "", "q", "xyz", 0},
        {"", "a", "b", "", 0},
        {"abc", "abc", "", "", 1},
        {"a  b   c", "  ", " ", "a b  c", 2},
    };
    for (const Case& c : cases) {
        size_t n = 99;
        EXPECT_EQ(ReplaceAll(c.text, c.find, c.with, Compare::Exact, &n), c.want) << c.text;
        EXPECT_EQ(n, c.count) << c.text;
        EXPECT_EQ(CountAll(c.text, c.find, Compare::Exact), c.count) << c.text;
    }
    EXPECT_EQ(ReplaceAll(W("Дом дом ДОМ"), W("дом"), "x", Compare::Text), "x x x");
}

// The in-place fast paths agree with a plain rebuild on many random texts.
TEST(ReplaceAll, AgreesWithPlainRebuild) {
    std::mt19937 rng(7);
    const std::string alphabet = W("aAбБ<> \r\n");
    auto random = [&](size_t maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text = random(40), find = random(3), with = random(4);
        Compare cmp = i % 2 ? Compare::Text : Compare::Exact;
        std::string want;
        size_t pos = 0;
        for (size_t hit; !find.empty() && (hit = Find(text, find, cmp, pos)) != std::string::npos;
             pos = hit + find.size())
            want += text.substr(pos, hit - pos) + with;
        want += text.substr(pos);
        EXPECT_EQ(ReplaceAll(text, find, with, cmp), want);
    }
}

}  // namespace
}  // namespace dravik
