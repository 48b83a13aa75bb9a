// The places of a source that its links lead to: every anchor (an element's id, an a's name)
// and the article that holds it, found before the articles are written, so that a link to an
// anchor of the source is written as a link to the heading of the article that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/html_text.h"

namespace dravik {

// The links to no article met while the articles were written: how many, and the first of them.
struct LinkCount {
    size_t nowhere = 0;
    std::string example;         // its href (UTF-8)
    std::string exampleHeading;  // the heading of the article that holds it

    void Add(const LinkCount& other);
};

class LinkTargets {
  public:
    // An anchor of a text, and whether text of it follows the anchor.
    struct Anchor {
        std::string id;  // UTF-8
        bool followed = false;
    };
    // The anchors of a text of the source (Windows-1251 HTML) in their order, for AddPreface
    // and AddArticle: read on any thread, added in the source's order.
    static void ReadAnchors(std::string_view raw, std::vector<Anchor>& out);
    void AddPreface(std::vector<Anchor>& anchors);
    void AddArticle(std::string heading, std::vector<Anchor>& anchors);

    // The text before the first article (Windows-1251 HTML): its anchors that no text follows
    // belong to the first article, the others to none.
    void AddPreface(std::string_view raw);
    // The next article in the source's order: its heading (UTF-8) and its text as the source
    // holds it, from its start marker to the next article's. An anchor that no text of the
    // article follows (the "<a name=...>" a merge puts before a file's text) belongs to the next
    // article.
    void AddArticle(std::string_view heading, std::string_view raw);
    // Anchors that no article followed go nowhere.
    void Finish();

    // The links of `article` (of the article headed `heading`) still unresolved, looked up:
    // kArticle with the target's heading, kSelf when that is `heading`, else kNowhere (counted
    // in `count`). "#id" looks for the anchor id; "file.htm#id" (a file of a merged source) for
    // the anchor id in the articles from the one the merge's anchor "file" leads to on, else
    // anywhere; "file.htm" for the merge's anchor "file".
    void Resolve(std::string_view heading, RichText& article, LinkCount& count) const;

    size_t Anchors() const { return anchors_.size(); }

    // The heading of the article that the anchor `id` leads to (the first that holds it), or none.
    const std::string* TargetOf(const std::string& id) const { return Find(id, 0); }
    // Whether the anchor `id` waits for the next article (no text followed it yet).
    bool Waiting(const std::string& id) const;

    // The anchors of a text of the source (Windows-1251 HTML), UTF-8, in their order.
    static std::vector<std::string> AnchorsIn(std::string_view raw);
    // The fragment of an href ("" for none), percent-decoded as a browser reads it.
    static std::string FragmentOf(std::string_view href);

  private:
    // Anchors followed by text go to article `article` (none: kNone), the rest wait for the
    // next article.
    void Place(std::vector<Anchor>& anchors, uint32_t article);
    void Put(const std::string& id, uint32_t article);
    // The article the anchor `id` leads to, the first at `from` or behind when there is one.
    const std::string* Find(const std::string& id, uint32_t from) const;

    static constexpr uint32_t kNone = UINT32_MAX;
    std::vector<std::string> headings_;
    std::unordered_map<std::string, std::vector<uint32_t>> anchors_;  // articles, in order
    std::vector<std::string> waiting_;  // anchors no text followed yet
};

}  // namespace dravik
