// Chaining segments end to start while the accumulated turn stays small.
//
// The chain of a head examines the remaining segments once, in list order,
// and only a segment whose start lies in the window below the current end
// changes anything. Instead of walking the whole list for every head, the
// segments are indexed by start point, and each step asks the index for the
// first remaining segment after the scan position that lies in the window.
// The segments examined, their order and every decision are the same as
// those of the plain walk.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "shapetrace/Detectors.h"
#include "shapetrace/Numeric.h"

namespace shapetrace {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kInvPi = 0.3183098861837907;  // the double nearest 1/pi

// Turn between the directions u and v, in radians (0 to pi). Both
// horizontal counts as no turn whatever the signs. A zero-length direction
// has no angle with anything, and counts as no turn as well.
double TurnAngle(int64_t ux, int64_t uy, int64_t vx, int64_t vy) {
    if (uy == 0 && vy == 0) return 0.0;
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) return 0.0;
    // Squares and dot products of coordinate differences are exact in
    // extended precision (64-bit mantissa); the squared lengths are rounded
    // to double before their square roots are taken.
    const auto ext = [](int64_t v) { return static_cast<extended>(v); };
    const double uu = static_cast<double>(ext(ux) * ext(ux) + ext(uy) * ext(uy));
    const double vv = static_cast<double>(ext(vx) * ext(vx) + ext(vy) * ext(vy));
    const extended dot = ext(ux) * ext(vx) + ext(uy) * ext(vy);
    const extended lengths = std::sqrt(static_cast<extended>(uu)) * std::sqrt(static_cast<extended>(vv));
    // Formed in extended precision the quotient of parallel vectors is
    // exactly +-1; the clamp only documents that acos never sees more.
    const double cosine = std::clamp(static_cast<double>(dot / lengths), -1.0, 1.0);
    return std::acos(cosine);
}

// The accumulated turn in whole degrees (truncated toward zero) reaches the
// limit. A sum too large for an integer is far beyond any limit in use, so
// it is clamped instead of converted.
bool TurnTooLarge(double sum, double maxAngle) {
    const extended degrees = static_cast<extended>(sum) * 180.0L * static_cast<extended>(kInvPi);
    constexpr extended kClamp = 0x1p62L;
    const extended whole = std::trunc(std::clamp(degrees, -kClamp, kClamp));
    const int64_t d = static_cast<int64_t>(whole);
    return std::fabs(static_cast<double>(d)) >= maxAngle;
}

// The remaining segments by start point: entries sorted by (Y1, X1, list
// position), with the first entry of every row at hand. Joined segments stay
// in the index and are skipped.
class StartIndex {
public:
    explicit StartIndex(const std::vector<TSegment>& items) {
        keys_.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            keys_.push_back({items[i].Y1, items[i].X1, static_cast<int32_t>(i)});
        std::sort(keys_.begin(), keys_.end());
        if (keys_.empty()) return;
        top_ = keys_.front().y;
        const int64_t rows = int64_t{keys_.back().y} - top_ + 1;
        // Rows of a picture: one offset per row. Widely spread rows (never
        // from a picture) are found by binary search instead.
        if (rows <= 4 * static_cast<int64_t>(keys_.size()) + 4096) {
            rowFirst_.assign(static_cast<size_t>(rows) + 1, 0);
            size_t k = 0;
            for (int64_t r = 0; r <= rows; ++r) {
                while (k < keys_.size() && keys_[k].y - int64_t{top_} < r) ++k;
                rowFirst_[static_cast<size_t>(r)] = static_cast<uint32_t>(k);
            }
        }
    }

    // First remaining position after `after` whose start lies in
    // [xlo, xhi] x [ylo, yhi]; -1 when there is none.
    int32_t FirstAfter(int32_t after, int64_t xlo, int64_t xhi, int64_t ylo, int64_t yhi,
                       const std::vector<char>& remaining) const {
        int32_t best = -1;
        if (keys_.empty()) return best;
        ylo = std::max(ylo, int64_t{keys_.front().y});
        yhi = std::min(yhi, int64_t{keys_.back().y});
        xlo = std::max(xlo, int64_t{std::numeric_limits<int32_t>::min()});
        xhi = std::min(xhi, int64_t{std::numeric_limits<int32_t>::max()});
        if (xlo > xhi) return best;
        for (int64_t y = ylo; y <= yhi; ++y) {
            auto [first, last] = Row(y);
            if (first == last) {
                if (rowFirst_.empty()) {
                    // Jump to the next row that has entries.
                    if (first == keys_.end()) break;
                    y = int64_t{first->y} - 1;
                }
                continue;
            }
            auto it = std::lower_bound(first, last, Key{first->y, static_cast<int32_t>(xlo), -1});
            for (; it != last && it->x <= xhi; ++it)
                if (it->pos > after && remaining[static_cast<size_t>(it->pos)] && (best < 0 || it->pos < best))
                    best = it->pos;
        }
        return best;
    }

private:
    struct Key {
        int32_t y, x, pos;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    using Iter = std::vector<Key>::const_iterator;

    // The entries of row y (an empty range positioned at the next row's
    // first entry when y has none).
    std::pair<Iter, Iter> Row(int64_t y) const {
        if (!rowFirst_.empty()) {
            const size_t r = static_cast<size_t>(y - top_);
            return {keys_.begin() + rowFirst_[r], keys_.begin() + rowFirst_[r + 1]};
        }
        const auto row = static_cast<int32_t>(y);
        const auto first = std::lower_bound(keys_.begin(), keys_.end(), row, [](const Key& k, int32_t v) { return k.y < v; });
        const auto last = std::upper_bound(first, keys_.end(), row, [](int32_t v, const Key& k) { return v < k.y; });
        return {first, last};
    }

    std::vector<Key> keys_;
    int32_t top_ = 0;
    std::vector<uint32_t> rowFirst_;
};

}  // namespace

TList<TSegment> ChainSegmentsByAngle(TList<TSegment>& list, int32_t tolerance, double maxAngle) {
    const std::vector<TSegment>& items = list.Items();
    const StartIndex index(items);
    std::vector<char> remaining(items.size(), 1);
    TList<TSegment> chains;

    // Heads are taken from the front, so they are the segments not joined
    // to an earlier head, in list order; every segment after a head is
    // still to be scanned for it.
    for (size_t h = 0; h < items.size(); ++h) {
        if (!remaining[h]) continue;
        remaining[h] = 0;
        TSegment head = items[h];
        int32_t eX = head.X2, eY = head.Y2;
        int64_t ux = int64_t{head.X2} - head.X1, uy = int64_t{head.Y2} - head.Y1;
        int32_t joined = 0;
        double sum = 0.0;

        int32_t at = static_cast<int32_t>(h);
        for (;;) {
            // Only segments starting in the window below the current end count.
            at = index.FirstAfter(at, int64_t{eX} - tolerance, int64_t{eX} + tolerance, eY,
                                  int64_t{eY} + tolerance, remaining);
            if (at < 0) break;
            const TSegment& c = items[static_cast<size_t>(at)];
            const int64_t vx = int64_t{c.X2} - c.X1, vy = int64_t{c.Y2} - c.Y1;
            double a = TurnAngle(ux, uy, vx, vy);
            if (static_cast<double>(joined) > kHalfPi)
                a = static_cast<double>(-static_cast<extended>(a) - static_cast<extended>(kPi));
            sum = static_cast<double>(static_cast<extended>(sum) + static_cast<extended>(a));
            // A refusal ends the chain: every later candidate would be
            // refused too. Before the second join each turn adds an angle
            // >= 0, so the sum only grows. From the second join on each
            // candidate subtracts at least pi, so the sum only falls; the
            // last join left it below the limit, so a refusal means it has
            // fallen to -limit or below and can only fall further.
            if (TurnTooLarge(sum, maxAngle)) break;
            ++joined;
            ux = vx;
            uy = vy;
            eX = c.X2;
            eY = c.Y2;
            remaining[static_cast<size_t>(at)] = 0;
        }

        head.X2 = eX;
        head.Y2 = eY;
        chains.Add(head);
    }

    list.Clear();
    return chains;
}

}  // namespace shapetrace
