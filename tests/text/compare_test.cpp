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

// The searches against a plain one (every position in turn, compared byte by byte) on small
// alphabets, where long runs of near matches make the quick scans give up and the linear search
// finish: with letters only, with a byte that has no case to anchor on, and with patterns that
// repeat themselves.
TEST(Find, AgreesWithAPlainSearchOnNearMatches) {
    std::mt19937 rng(11);
    auto plain = [](std::string_view text, std::string_view what, Compare cmp, size_t from) {
        auto same = [cmp](char a, char b) {
            return cmp == Compare::Exact ? a == b : ToLowerByte(a) == ToLowerByte(b);
        };
        for (size_t pos = from; pos + what.size() <= text.size(); ++pos) {
            size_t k = 0;
            while (k < what.size() && same(text[pos + k], what[k])) ++k;
            if (k == what.size()) return pos;
        }
        return std::string::npos;
    };
    const std::string alphabets[] = {"aA", "aAb", W("aA<"), W("яЯa<"), "ab"};
    for (int i = 0; i < 1500; ++i) {
        const std::string& abc = alphabets[i % std::size(alphabets)];
        // Mostly the alphabet's first letter, so that most tries get far before they fail.
        auto letter = [&] { return rng() % 8 ? abc[0] : abc[rng() % abc.size()]; };
        std::string what(1 + rng() % (i % 3 ? 8 : 120), ' ');
        for (char& c : what) c = letter();
        if (i % 4 == 0) {  // a block repeated, then one letter of the alphabet
            what = what.substr(0, 1 + rng() % 5);
            while (what.size() < 60) what += what;
            what += abc[rng() % abc.size()];
        }
        std::string text(rng() % 3000, ' ');
        for (char& c : text) c = letter();
        const size_t from = text.empty() ? 0 : rng() % (text.size() / 4 + 1);
        for (Compare cmp : {Compare::Exact, Compare::Text}) {
            ASSERT_EQ(Find(text, what, cmp, from), plain(text, what, cmp, from))
                << "alphabet " << abc << ", pattern " << what << ", from " << from;
            size_t count = 0;
            for (size_t at = plain(text, what, cmp, 0); at != std::string::npos;
                 at = plain(text, what, cmp, at + what.size()))
                ++count;
            EXPECT_EQ(CountAll(text, what, cmp), count) << "pattern " << what;
        }
    }
    // The worst case of the quick scans, whole: 1,000 near matches of a pattern of 500.
    const std::string text(20000, 'a');
    const std::string what = std::string(499, 'A') + "b";
    EXPECT_EQ(Find(text + "B", what, Compare::Text), text.size() - 499);
    EXPECT_EQ(Find(text + what, what, Compare::Text), text.size());
    EXPECT_EQ(Find(text + "<" + what, "<" + what, Compare::Text), text.size());
    EXPECT_EQ(Find(text + what, std::string(499, 'a') + "b", Compare::Exact), std::string::npos);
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
