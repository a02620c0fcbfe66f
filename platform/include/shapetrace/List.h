#pragma once
// TList: an ordered list of records with checked access. Reading or removing
// outside 0 .. Count()-1 raises EListError, as the analysis relies on.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "shapetrace/Errors.h"

namespace shapetrace {

template <typename T>
class TList {
public:
    TList() = default;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    bool Empty() const { return items_.empty(); }

    void Add(T item) { items_.push_back(std::move(item)); }

    T& operator[](int32_t index) {
        Check(index);
        return items_[static_cast<size_t>(index)];
    }
    const T& operator[](int32_t index) const {
        Check(index);
        return items_[static_cast<size_t>(index)];
    }

    // Removes the entry at index; every later entry moves down by one.
    void Delete(int32_t index) {
        Check(index);
        items_.erase(items_.begin() + index);
    }

    void Clear() { items_.clear(); }
    void Reserve(size_t n) { items_.reserve(n); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    const std::vector<T>& Items() const { return items_; }
    std::vector<T>& Items() { return items_; }

    friend bool operator==(const TList& a, const TList& b) { return a.items_ == b.items_; }

private:
    void Check(int32_t index) const {
        if (index < 0 || index >= Count()) throw EListError(index);
    }
    std::vector<T> items_;
};

}  // namespace shapetrace
