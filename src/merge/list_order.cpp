/*
 * Turns a drop point into a row, then moves the selected entry there, discarding blank entries and
 * keeping track of its final index.
 */
#include "merge/list_order.h"

#include <cmath>

namespace dravik {

int DropTarget(double distance, double rowHeight) {
    if (rowHeight <= 0) return 0;
    return static_cast<int>(std::nearbyint(distance / rowHeight));
}

ReorderedList ReorderEntries(std::vector<std::string> entries, int selected, int target) {
    const int count = static_cast<int>(entries.size());
    const bool hasSelection = selected >= 0 && selected < count;
    const std::string copy = hasSelection ? entries[selected] : std::string();
    // A negative target also means the end.
    int at = target > count || target < 0 ? count : target;
    entries.insert(entries.begin() + at, copy);
    int current = at;
    if (hasSelection) {
        // The copy went in before the dragged entry: the dragged entry moved down one.
        const int dragged = at <= selected ? selected + 1 : selected;
        entries.erase(entries.begin() + dragged);
        // Entries A B C, selected 0, target 2: the copy gives A B A C, and erasing row 0 shifts it
        // to 1.
        if (dragged < current) --current;
    }
    ReorderedList result;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const std::string& e = entries[i];
        if (e.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        // Blank entries skipped earlier don't count; a blank dragged entry leaves -1.
        if (i == current) result.current = static_cast<int>(result.entries.size());
        result.entries.push_back(e);
    }
    if (!hasSelection) result.current = -1;
    return result;
}

}  // namespace dravik
