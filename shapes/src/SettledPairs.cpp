/*
 * Keeps a pair search's record of unsettled partners in step with the list: ids stay fixed while
 * positions shift, and entries no longer needed are cut off the store's end.
 */
#include "SettledPairs.h"

namespace shapetrace::detail {

SettledPairs::SettledPairs(int32_t points, int64_t mostEntries)
    : ids_(static_cast<size_t>(points)), turnOf_(static_cast<size_t>(points), -1),
      movedAt_(static_cast<size_t>(points), -1), first_(static_cast<size_t>(points), 0),
      last_(static_cast<size_t>(points), 0), mostEntries_(static_cast<size_t>(std::max<int64_t>(mostEntries, 0))) {
    for (int32_t k = 0; k < points; ++k) ids_[static_cast<size_t>(k)] = k;
}

int64_t SettledPairs::EntriesFor(int32_t width, int32_t height) {
    return std::max<int64_t>(int64_t{1} << 16, int64_t{width} * height / 2);
}

void SettledPairs::Forget() {
    // With -1 here, Unsettled ignores the rest of the turn and KnownTooFew answers false.
    turnOf_[current_] = -1;
    open_.resize(first_[current_]);
    last_[current_] = first_[current_];
}

void SettledPairs::Delete(int32_t index) {
    const size_t id = Id(index);
    if (id == current_ && last_[id] == open_.size()) {
        open_.resize(first_[id]);
        last_[id] = first_[id];
    }
    ids_.erase(ids_.begin() + index);
}

}  // namespace shapetrace::detail
