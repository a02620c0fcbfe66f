// Fusing segments that lie along one straight line.
//
// Each head walks the remaining list three times (partner search, forward
// and backward sweep). Only a few segments can take part in each walk: the
// partner starts near the head's end, and a sweep only swallows a segment
// whose start (forward) or end (backward) row is near the moving end of the
// fused segment and lies on the line. The segments are therefore indexed by
// start and by end point, and each walk visits, in list order, just the
// segments that can take part; all others would be passed over unchanged.
// The line test is monotone in x along a row, so the entries of a row that
// lie on the line form one contiguous run that binary search finds with the
// very same test.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

#include "shapetrace/Detectors.h"
#include "shapetrace/Numeric.h"

namespace shapetrace {

namespace {

constexpr int64_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();

// The line through the head's start and the partner's end, with its band.
class Line {
public:
    Line(const TSegment& head, const TSegment& partner, int32_t tolerance) : tolerance_(tolerance) {
        vertical_ = partner.X2 == head.X1;
        if (vertical_) {
            left_ = int64_t{head.X1} - tolerance;
            right_ = int64_t{head.X1} + tolerance;
        } else {
            const int64_t dy = int64_t{partner.Y2} - head.Y1;
            const int64_t dx = int64_t{partner.X2} - head.X1;
            slope_ = static_cast<double>(static_cast<extended>(dy) / static_cast<extended>(dx));
            intercept_ = static_cast<double>(static_cast<extended>(head.Y1) -
                                             static_cast<extended>(head.X1) * static_cast<extended>(slope_));
        }
    }

    bool Vertical() const { return vertical_; }
    bool Falling() const { return slope_ < 0.0; }
    int64_t Left() const { return left_; }
    int64_t Right() const { return right_; }

    // y is not above the top of the band at x (L - tolerance <= y).
    bool BelowTop(int32_t x, int32_t y) const { return Bound(x, -int64_t{tolerance_}) <= static_cast<extended>(y); }
    // y is not below the bottom of the band at x (y <= L + tolerance).
    bool AboveBottom(int32_t x, int32_t y) const { return static_cast<extended>(y) <= Bound(x, tolerance_); }

    bool Contains(int32_t x, int32_t y) const {
        if (vertical_) return left_ <= x && x <= right_;
        return BelowTop(x, y) && AboveBottom(x, y);
    }
    bool Along(const TSegment& s) const { return Contains(s.X1, s.Y1) && Contains(s.X2, s.Y2); }

private:
    extended Bound(int32_t x, int64_t offset) const {
        const extended l = static_cast<extended>(x) * static_cast<extended>(slope_) +
                           static_cast<extended>(intercept_);
        return l + static_cast<extended>(offset);
    }

    int32_t tolerance_;
    bool vertical_ = false;
    int64_t left_ = 0, right_ = 0;
    double slope_ = 0.0, intercept_ = 0.0;
};

// Segments by one of their end points: entries sorted by (y, x, list
// position). Removed segments are skipped, and dropped now and then.
class PointIndex {
public:
    struct Key {
        int32_t y, x, pos;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    using Iter = std::vector<Key>::const_iterator;

    PointIndex(const std::vector<TSegment>& items, bool byStart) {
        keys_.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const TSegment& s = items[i];
            keys_.push_back(byStart ? Key{s.Y1, s.X1, static_cast<int32_t>(i)}
                                    : Key{s.Y2, s.X2, static_cast<int32_t>(i)});
        }
        std::sort(keys_.begin(), keys_.end());
    }

    void DropRemoved(const std::vector<char>& remaining) {
        std::erase_if(keys_, [&](const Key& k) { return !remaining[static_cast<size_t>(k.pos)]; });
    }

    // Calls visit(first, last) for the entries of every non-empty row in
    // ylo..yhi, top to bottom.
    template <typename Visit>
    void ForEachRow(int64_t ylo, int64_t yhi, Visit&& visit) const {
        ylo = std::max(ylo, kMinInt);
        yhi = std::min(yhi, kMaxInt);
        if (ylo > yhi) return;
        auto it = std::lower_bound(keys_.begin(), keys_.end(),
                                   Key{static_cast<int32_t>(ylo), std::numeric_limits<int32_t>::min(), -1});
        while (it != keys_.end() && it->y <= yhi) {
            const int32_t row = it->y;
            const auto end = std::partition_point(it, keys_.cend(), [row](const Key& k) { return k.y == row; });
            visit(it, end);
            it = end;
        }
    }

    // Entries with x in [xlo, xhi] within one row.
    static std::pair<Iter, Iter> Columns(Iter first, Iter last, int64_t xlo, int64_t xhi) {
        const auto lo = std::partition_point(first, last, [xlo](const Key& k) { return k.x < xlo; });
        const auto hi = std::partition_point(lo, last, [xhi](const Key& k) { return k.x <= xhi; });
        return {lo, hi};
    }

    // Entries of one row whose point lies in the band of the line: a
    // contiguous run, since the band's bounds move monotonically with x.
    static std::pair<Iter, Iter> OnLine(Iter first, Iter last, const Line& line) {
        if (line.Vertical()) return Columns(first, last, line.Left(), line.Right());
        if (first == last) return {first, last};
        const int32_t y = first->y;
        const auto belowTop = [&](const Key& k) { return line.BelowTop(k.x, y); };
        const auto aboveBottom = [&](const Key& k) { return line.AboveBottom(k.x, y); };
        Iter lo, hi;
        if (!line.Falling()) {
            // Bounds rise with x: BelowTop holds up to some x, AboveBottom from some x on.
            lo = std::partition_point(first, last, [&](const Key& k) { return !aboveBottom(k); });
            hi = std::partition_point(first, last, belowTop);
        } else {
            lo = std::partition_point(first, last, [&](const Key& k) { return !belowTop(k); });
            hi = std::partition_point(first, last, aboveBottom);
        }
        if (hi < lo) hi = lo;
        return {lo, hi};
    }

    size_t Size() const { return keys_.size(); }

private:
    std::vector<Key> keys_;
};

using MinQueue = std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>>;

}  // namespace

TList<TSegment> FuseCollinearSegments(TList<TSegment>& list, int32_t tolerance) {
    const std::vector<TSegment>& items = list.Items();
    PointIndex starts(items, true);
    PointIndex ends(items, false);
    std::vector<char> remaining(items.size(), 1);
    size_t remainingCount = items.size();
    TList<TSegment> fused;

    const auto remove = [&](int32_t pos) {
        remaining[static_cast<size_t>(pos)] = 0;
        --remainingCount;
    };

    // Heads are taken from the front: the segments that nothing earlier
    // consumed, in list order. Every remaining segment lies after the head.
    for (size_t h = 0; h < items.size(); ++h) {
        if (!remaining[h]) continue;
        const TSegment head = items[h];
        remove(static_cast<int32_t>(h));

        // Removed entries pile up in the indexes; drop them once they
        // outnumber the live ones.
        if (starts.Size() > 2 * remainingCount + 1024) {
            starts.DropRemoved(remaining);
            ends.DropRemoved(remaining);
        }

        // Partner: the first segment starting near the head's end.
        int32_t partner = -1;
        starts.ForEachRow(int64_t{head.Y2} - tolerance, int64_t{head.Y2} + tolerance, [&](auto first, auto last) {
            const auto [lo, hi] = PointIndex::Columns(first, last, int64_t{head.X2} - tolerance,
                                                      int64_t{head.X2} + tolerance);
            for (auto it = lo; it != hi; ++it)
                if (remaining[static_cast<size_t>(it->pos)] && (partner < 0 || it->pos < partner))
                    partner = it->pos;
        });
        if (partner < 0) {
            fused.Add(head);
            continue;
        }

        const TSegment q = items[static_cast<size_t>(partner)];
        const Line line(head, q, tolerance);
        int32_t sX = head.X1, sY = head.Y1;
        int32_t eX = q.X2, eY = q.Y2;

        // One sweep over the list: candidates queue up in list order; rows
        // join the queue as the moving end brings them within the tolerance,
        // but only with entries the sweep has not yet passed. The row test is
        // repeated when an entry comes up, with the end as it is then.
        const auto queueRows = [&](const PointIndex& index, bool byStart, int64_t ylo, int64_t yhi,
                                   int32_t passed, MinQueue& queue) {
            index.ForEachRow(ylo, yhi, [&](auto first, auto last) {
                const auto [lo, hi] = PointIndex::OnLine(first, last, line);
                for (auto it = lo; it != hi; ++it) {
                    if (it->pos <= passed || !remaining[static_cast<size_t>(it->pos)]) continue;
                    const TSegment& r = items[static_cast<size_t>(it->pos)];
                    if (byStart ? line.Contains(r.X2, r.Y2) : line.Contains(r.X1, r.Y1)) queue.push(it->pos);
                }
            });
        };

        // Forward sweep: start row near the end row; the end only moves down.
        {
            MinQueue queue;
            queueRows(starts, true, int64_t{eY} - tolerance, int64_t{eY} + tolerance, -1, queue);
            while (!queue.empty()) {
                const int32_t pos = queue.top();
                queue.pop();
                const TSegment& r = items[static_cast<size_t>(pos)];
                if (r.Y1 < int64_t{eY} - tolerance || r.Y1 > int64_t{eY} + tolerance) continue;
                remove(pos);
                if (r.Y2 > eY) {
                    const int64_t covered = int64_t{eY} + tolerance;
                    eX = r.X2;
                    eY = r.Y2;
                    queueRows(starts, true, covered + 1, int64_t{eY} + tolerance, pos, queue);
                }
            }
        }

        // Backward sweep: end row near the start row; the start only moves up.
        {
            MinQueue queue;
            queueRows(ends, false, int64_t{sY} - tolerance, int64_t{sY} + tolerance, -1, queue);
            while (!queue.empty()) {
                const int32_t pos = queue.top();
                queue.pop();
                const TSegment& r = items[static_cast<size_t>(pos)];
                if (r.Y2 < int64_t{sY} - tolerance || r.Y2 > int64_t{sY} + tolerance) continue;
                remove(pos);
                if (r.Y2 < sY) {
                    const int64_t covered = int64_t{sY} - tolerance;
                    sX = r.X2;
                    sY = r.Y2;
                    queueRows(ends, false, int64_t{sY} - tolerance, covered - 1, pos, queue);
                }
            }
        }

        if (remaining[static_cast<size_t>(partner)]) remove(partner);
        fused.Add(TSegment{sX, sY, eX, eY});
    }

    list.Clear();
    return fused;
}

}  // namespace shapetrace
