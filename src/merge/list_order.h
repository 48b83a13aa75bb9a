// Moving an entry of the merge list by dragging it onto the list.
#pragma once

#include <string>
#include <vector>

namespace dravik {

// The row a drop goes to: the drop point's distance from the top of the list's content (its
// scroll offset included) over the height of a row, rounded to the nearest row, a half to the
// even one.
int DropTarget(double distance, double rowHeight);

struct ReorderedList {
    std::vector<std::string> entries;
    int current = -1;  // where the dragged entry now stands, -1 when none was dragged
};

// A copy of the selected entry (-1: none, a blank copy) goes in at `target` (at the end when
// `target` is past it), the dragged entry itself goes, and so does every entry that is blank
// once its blanks are trimmed.
ReorderedList ReorderEntries(std::vector<std::string> entries, int selected, int target);

}  // namespace dravik
