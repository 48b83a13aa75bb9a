#include "convert/html_to_text.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/strip_markup.h"
#include "text/compare.h"

namespace dravik {
namespace {

using Rule = TextRule;

// Block tags become the paragraph marker; inline tags go. Matched regardless of case, in this
// order: a later rule may match what an earlier one made ("<a b>" becomes "<b>", then goes).
constexpr Rule kTagRules[] = {
    {"<a>", ""},       {"<a ", "<"},       {"</a>", ""},        {"<b>", ""},
    {"</b>", ""},      {"<i>", ""},        {"</i>", ""},        {"<p>", "[p]"},
    {"<p ", "[p]<"},   {"<br>", "[p]"},    {"<div>", "[p]"},    {"<div ", "[p]<"},
    {"</div>", "[p]"}, {"<table>", "[p]"}, {"<table ", "[p]<"}, {"</tr>", "[p]"},
    {"</td>", " | "},  {"</pre>", "[p]"},  {"<li>", "[p]\x95"}, {"<li ", "[p]\x95<"},
};

// Escaped brackets survive the strip step as markers.
constexpr Rule kProtectRules[] = {{"&lt;", "[lt]"}, {"&gt;", "[gt]"}};

// The paragraph markers as the line marks, last.
constexpr Rule kLastRule = {"[p]", "<br>"};

// Entities (Windows-1251 bytes on the right) and the markers, compared exactly.
constexpr Rule kEntityRules[] = {
    {"&quot;", "\""},    {"[lt]", "<"},       {"[gt]", ">"},      {"&laquo;", "\xAB"},
    {"&raquo;", "\xBB"}, {"&#171;", "\xAB"},  {"&#187;", "\xBB"}, {"&#147;", "\x93"},
    {"&#148;", "\x94"},  {"&#132;", "\x84"},  {"&#150;", "\x96"}, {"&#151;", "\x97"},
    {"&sect;", "\xA7"},  {"&para;", "\xB6"},  {"&copy;", "\xA9"}, {"&reg;", "\xAE"},
    {"&#174;", "\xAE"},  {"&plusm;", "\xB1"}, {"&deg;", "\xB0"},  {"&not;", "\xAC"},
    {"&nbsp;", " "},     {"uml;", "\\:"},     {"acute;", "'"},    {"grave;", "`"},
    {"circ;", "^"},      {"tilde;", "~"},     {"oelig;", "oe"},   {"Oelig;", "Oe"},
    {"aelig;", "ae"},    {"Aelig;", "Ae"},    {"&amp;", "&"},
};

// The tag rules all begin with "<", and "<" has no other case, so every match starts at a "<".
// The stage keeps the positions of the "<" of the text and carries them from pass to pass:
// a pass looks at those places only, and a rule whose two letters after the "<" follow no "<"
// of the text is skipped at once. Every pass still replaces left to right over the whole text,
// its output not searched again, in the order of the rules.
class TagStage {
    // Kept from call to call, so that the passes over piece after piece reuse their memory.
    struct Buffers {
        std::string out;
        std::vector<size_t> lt, newLt;
    };
    static Buffers& Scratch() {
        thread_local Buffers buffers;
        return buffers;
    }

  public:
    explicit TagStage(std::string& text) : text_(text) {
        lt_.clear();
        const char* d = text.data();
        const size_t n = text.size();
        for (size_t i = 0; i < n;) {
            const void* hit = std::memchr(d + i, '<', n - i);
            if (!hit) break;
            i = static_cast<size_t>(static_cast<const char*>(hit) - d);
            lt_.push_back(i++);
        }
        MarkPairs();
    }

    ~TagStage() {
        if (out_.capacity() > (8u << 20)) std::string().swap(out_);  // keep no large text alive
        if (lt_.capacity() > (1u << 20)) std::vector<size_t>().swap(lt_);
        if (newLt_.capacity() > (1u << 20)) std::vector<size_t>().swap(newLt_);
    }

    void Apply(const Rule& rule) {
        const std::string_view find = rule.find;
        if (!pairs_[Pair(find[1], find[2])]) return;
        size_t first = 0;
        while (first < lt_.size() && !MatchAt(lt_[first], find)) ++first;
        if (first == lt_.size()) return;

        const size_t withLt = rule.with.find('<');
        out_.clear();
        out_.reserve(text_.size() + text_.size() / 8);
        newLt_.clear();
        newLt_.reserve(lt_.size() + 16);
        size_t read = 0;
        for (size_t k = 0; k < lt_.size(); ++k) {
            const size_t p = lt_[k];
            if (p < read) continue;
            if (k >= first && MatchAt(p, find)) {
                out_.append(text_, read, p - read);
                if (withLt != std::string_view::npos) newLt_.push_back(out_.size() + withLt);
                out_.append(rule.with);
                read = p + find.size();
            } else {
                newLt_.push_back(out_.size() + (p - read));
            }
        }
        out_.append(text_, read, std::string::npos);
        text_.swap(out_);
        lt_.swap(newLt_);
        MarkPairs();
    }

  private:
    size_t Pair(char a, char b) const {
        return (static_cast<size_t>(low_[static_cast<unsigned char>(a)]) << 8) |
               low_[static_cast<unsigned char>(b)];
    }
    bool MatchAt(size_t p, std::string_view find) const {
        if (p + find.size() > text_.size()) return false;
        const unsigned char* t = reinterpret_cast<const unsigned char*>(text_.data()) + p;
        for (size_t j = 1; j < find.size(); ++j)
            if (low_[t[j]] != low_[static_cast<unsigned char>(find[j])]) return false;
        return true;
    }
    void MarkPairs() {
        pairs_.reset();
        const size_t n = text_.size();
        for (size_t p : lt_)
            pairs_[Pair(p + 1 < n ? text_[p + 1] : '\0', p + 2 < n ? text_[p + 2] : '\0')] = true;
    }

    const unsigned char* low_ = LowerTable();
    std::string& text_;
    std::string& out_ = Scratch().out;
    std::vector<size_t>& lt_ = Scratch().lt;
    std::vector<size_t>& newLt_ = Scratch().newLt;
    std::bitset<65536> pairs_;
};

}  // namespace

// The text after the body's start tag and before "</body>". A "<body" that no ">" closes has no
// end to cut to: the text is kept from "<body" on (and then holds no "</body>" either).
std::string_view BodyOf(std::string_view text) {
    size_t start = Find(text, "<body", Compare::Text);
    if (start == std::string_view::npos) return text;
    size_t close = text.find('>', start);
    text.remove_prefix(close == std::string_view::npos ? start : close + 1);
    size_t end = Find(text, "</body>", Compare::Text);
    if (end != std::string_view::npos) text = text.substr(0, end);
    return text;
}

void CutToBody(std::string& text) {
    const std::string_view body = BodyOf(text);
    const auto begin = static_cast<size_t>(body.data() - text.data());
    text.resize(begin + body.size());
    text.erase(0, begin);
}

namespace {

// The tag rules with their comparison, then the protect rules; the entity rules then the last
// one; the entity rules without a ";".
struct StepTables {
    std::vector<TextRule> tags, entities, entitiesAfterStrip;
    StepTables() {
        for (const Rule& r : kTagRules) tags.push_back({r.find, r.with, Compare::Text});
        for (const Rule& r : kProtectRules) tags.push_back({r.find, r.with, Compare::Exact});
        for (const Rule& r : kEntityRules) {
            entities.push_back(r);
            if (r.find.find(';') == std::string_view::npos) entitiesAfterStrip.push_back(r);
        }
        entities.push_back(kLastRule);
        entitiesAfterStrip.push_back(kLastRule);
    }
};

}  // namespace

HtmlToTextSteps HtmlToTextRules() {
    static const StepTables tables;
    return {tables.tags, tables.entities, tables.entitiesAfterStrip};
}

std::string HtmlToText(std::string text, const std::filesystem::path& scratchFile) {
    CutToBody(text);
    {
        TagStage tags(text);
        for (const Rule& r : kTagRules) tags.Apply(r);
    }
    for (const Rule& r : kProtectRules) ReplaceAllInPlace(text, r.find, r.with, Compare::Exact);
    const bool stripped = StripMarkupInPlace(text, scratchFile);
    // After the strip no ";" is left and no rule makes one, so only the rows without a ";"
    // can still match.
    for (const Rule& r : kEntityRules)
        if (!stripped || r.find.find(';') == std::string_view::npos)
            ReplaceAllInPlace(text, r.find, r.with, Compare::Exact);
    ReplaceAllInPlace(text, kLastRule.find, kLastRule.with, Compare::Exact);
    return text;
}

}  // namespace dravik
