/*
 * Every constructor goes through push_back, which keeps the byte block and the ends in step;
 * comparison with a vector checks the sizes first, then each heading's bytes.
 */
#include "builder/heading_list.h"

namespace dravik {

HeadingList::HeadingList(std::initializer_list<std::string_view> headings) {
    for (std::string_view h : headings) push_back(h);
}

HeadingList::HeadingList(const std::vector<std::string>& headings) {
    for (const std::string& h : headings) push_back(h);
}

bool operator==(const HeadingList& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace dravik
