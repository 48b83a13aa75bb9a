// The replacements that the text roads make on each piece, in few scans. NormaliseSourcePlain and
// FinishOutput are the same steps made one whole-text replacement after another; they stay the
// plain form that this one must equal, byte for byte, for every text and every pair of markers.
#pragma once

#include <bitset>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"
#include "text/compare.h"

namespace dravik {

struct KeptClusters;  // a thread's results of a chain on its clusters

// Replacements made one after another, each over the whole text as ReplaceAllInPlace makes it
// (so a later one sees what an earlier one made), in one scan of the text.
//
// Why one scan gives the same bytes: a byte that occurs in no rule's find (in either case, for a
// rule compared as text) can be part of no match, so no rule ever changes it or matches across
// it. Such bytes cut the text into clusters of the other bytes, and every rule, in turn, leaves
// the barriers where they are and changes each cluster as it would on its own. So the whole
// sequence is the sequence made on each cluster by itself, and a cluster that holds no rule's
// find at all is left as it is by every rule. The scan looks for the places where some find
// occurs, and makes the plain sequence on the cluster around each (kept for the clusters that
// come again, as most do).
//
// A chain whose finds hold so many different bytes that clusters would be long, or a find so
// long that comparing it at each place it may begin would cost more than the plain search, is
// made as the plain sequence; that is decided once, when the chain is made.
class RuleChain {
  public:
    struct Rule {
        std::string find;
        std::string with;
        Compare cmp = Compare::Exact;
    };
    explicit RuleChain(std::vector<Rule> rules);

    // The text after every rule, in order.
    void Apply(std::string& text) const;
    // The same of `text`, written to `out` (which must not be `text`'s own buffer).
    void Apply(std::string_view text, std::string& out) const;
    // The plain sequence: ReplaceAllInPlace with each rule in turn.
    void ApplyPlain(std::string& text) const;

    bool Fused() const { return fused_; }

    // The first position at or after `from` where some rule's find occurs (as Find would find
    // it), or npos.
    size_t Find(std::string_view text, size_t from = 0) const { return NextMatch(text, from); }

    // The most bytes that begin finds, and the most patterns, that the scan compares sixteen
    // bytes at a time with.
    static constexpr size_t kMostScanBytes = 12, kPatterns = 20;

  private:
    // The last block of places the scan took, and its places not yet looked at: the next call
    // on the same text from within it goes on there.
    struct ScanBlock {
        size_t at = std::string_view::npos;
        unsigned places = 0;
    };
    // The first position at or after `from` where some rule's find occurs, or npos.
    size_t NextMatch(std::string_view text, size_t from, ScanBlock* block = nullptr) const;
    bool MatchesAt(std::string_view text, size_t p, const Rule& r) const;
    // The sequence made on one cluster, or the result kept from an earlier time.
    std::string_view Cluster(std::string_view cluster, KeptClusters& kept) const;
    // Writes the result to `out` and returns true, or returns false when nothing changes.
    bool Run(std::string_view text, std::string& out) const;

    std::vector<Rule> rules_;
    std::vector<std::string> folded_;  // each find as it is compared (folded for text)
    bool fused_ = false;
    uint64_t id_ = 0;  // names the kept clusters: chains of the same rules share them
    // The byte occurs in some find (in either case, for text).
    bool inFind_[256] = {};
    // Some find can begin with the byte; some find is the byte alone; some find begins with
    // these two bytes.
    bool first_[256] = {};
    bool single_[256] = {};
    std::bitset<65536> pairs_;
    // The finds of two bytes or more by their first two bytes as they occur in a text: for a
    // first byte, its row of 256 (firstRow_, 0 for none); for a row and a second byte, the rules
    // pairRules_[pairFrom_[row * 256 + second] .. pairFrom_[row * 256 + second + 1]).
    uint16_t firstRow_[256] = {};
    std::vector<uint32_t> pairFrom_;
    std::vector<uint16_t> pairRules_;
    const unsigned char* low_ = nullptr;
    // The bytes a find can begin with, each sixteen times in patterns_ and followed there by
    // the second bytes it is taken with (none: any); the scan takes sixteen bytes at a time
    // when they are few (wide_).
    struct ScanStart {
        size_t pattern, seconds;
    };
    std::vector<ScanStart> starts_;
    bool wide_ = false;
    alignas(16) char patterns_[kPatterns][16] = {};
    // The same test by classes, for a scan of 32 bytes at a time where the processor has it:
    // each byte a find can begin with is in one of eight classes (a bit), and a place is taken
    // when its byte, the next and the one after that each have the bit of a class in the tables
    // of their low and high half (first, second, third byte; low, high). A class holds the
    // seconds and thirds of every byte in it; any byte, where a find of it is shorter.
    alignas(16) unsigned char classes_[3][2][16] = {};
};

// What the text roads do to a piece before and after MarkArticles, for one build: Normalise is
// NormaliseSourcePlain, Finish is FinishOutput, byte for byte.
class PiecePasses {
  public:
    explicit PiecePasses(const BuildRequest& request);

    std::string Normalise(std::string_view text, const std::filesystem::path& scratchFile) const;
    // The same, letting go of the text as soon as it is read.
    std::string Normalise(std::string&& text, const std::filesystem::path& scratchFile) const;
    std::string Finish(std::string text, int piecePosition, bool lastPiece) const;

    // Each chain is fused (tests).
    bool Fused() const;

  private:
    std::string Normalise(std::string_view text, std::string* owner,
                          const std::filesystem::path& scratchFile) const;
    // The first "<body" and the first "</body>" at or after it (or anywhere, when there is no
    // "<body"), as the text's own positions.
    struct BodyTags {
        size_t start = std::string_view::npos, end = std::string_view::npos;
    };
    BodyTags FindBodyTags(std::string_view text) const;

    struct FixedChains;
    static const FixedChains& Fixed();

    const BuildRequest& request_;              // for the header
    bool html_ = false;                        // the output's convert ends in HtmlToText
    std::shared_ptr<const RuleChain> source_;  // tabs, the markers, the output's own replacements
    const RuleChain& tags_;                    // HtmlToText's before its strip
    const RuleChain &entities_, &entitiesAfterStrip_;  // and after it
    std::shared_ptr<const RuleChain> finish_;  // line ends, placeholders, layout, double blanks
    const RuleChain &bodyStart_, &bodyEnd_, &bodyTags_;  // "<body", "</body>", either, to be found
};

}  // namespace dravik
