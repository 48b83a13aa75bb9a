// The clusters a chain keeps hold their bytes and their result's in entries of a fixed size: a
// cluster of any length, with a result shorter or longer, one that fits its entry and one that
// does not, gives the plain sequence's bytes the first time and every time after (from the kept
// entry where it has one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/piece_passes.h"

namespace dravik {
namespace {

TEST(KeptClusters, ClustersOfEveryLengthGiveThePlainSequencesBytesAgainAndAgain) {
    struct Case {
        const char* what;
        std::vector<RuleChain::Rule> rules;
    } cases[] = {
        {"results shorter", {{"ab", "c", Compare::Exact}, {"cc", "", Compare::Exact}}},
        {"results of the same length", {{"a", "b", Compare::Exact}, {"bb", "ab", Compare::Text}}},
        {"results longer", {{"a", "xyz", Compare::Exact}, {"b", "bb", Compare::Exact}}},
    };
    for (const Case& c : cases) {
        const RuleChain chain(c.rules);
        ASSERT_TRUE(chain.Fused()) << c.what;
        // Clusters of "ab" letters of 1 to 90 bytes (around the 64 that are kept, and the bytes
        // an entry holds), cut apart by blanks, which no find holds.
        std::string text;
        for (size_t length = 1; length <= 90; ++length) {
            for (size_t i = 0; i < length; ++i) text.push_back("abba"[(i * 7 + length) % 4]);
            text.push_back(' ');
        }
        std::string plain = text;
        chain.ApplyPlain(plain);
        for (int round = 0; round < 3; ++round) {
            std::string fused = text;
            chain.Apply(fused);
            ASSERT_EQ(fused, plain) << c.what << ", round " << round;
            std::string out;
            chain.Apply(text, out);
            ASSERT_EQ(out, plain) << c.what << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace dravik
