/*
 * Reduces a list of line segments in three independent ways: dropping short ones, chaining
 * segments that continue one another within an angle limit, and fusing segments that lie along one
 * line. The first edits the caller's list; the other two empty it and return a new one. List order
 * shapes the result, since the first remaining entry becomes the head and whatever it absorbs is
 * gone for later heads. Coordinates are widened to 64 bits before subtracting or adding a
 * tolerance, and the points where extended values are rounded to double can decide borderline
 * cases.
 */
#pragma once
// The merge passes as plain list walks:
// every head scans the whole remaining list, entries are removed in place
// and the scan index stays put after a removal. Slow (quadratic), but easy
// to check line by line; the optimised passes must agree with them record
// for record.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shapetrace/List.h"
#include "shapetrace/Numeric.h"
#include "shapetrace/Records.h"

namespace shapetrace::plain {

// The limit is a squared length, which avoids a root, and a segment exactly at it stays: with
// limit 25, (0,0)-(3,4) is kept and (0,0)-(3,3), at 18, goes. A limit of zero or less removes
// nothing.
inline void RemoveShortSegments(TList<TSegment>& list, int32_t limit) {
    int32_t i = 0;
    while (i < list.Count()) {
        const TSegment& s = list[i];
        const int64_t dx = static_cast<int64_t>(s.X1) - s.X2;
        const int64_t dy = static_cast<int64_t>(s.Y1) - s.Y2;
        const int64_t squared = dx * dx + dy * dy;
        if (squared < limit)
            list.Delete(i);
        else
            ++i;
    }
}

// Each head makes one forward walk, moving its end to that of every segment it accepts. Entries
// already passed over are not tried again against the new end, so a continuation listed before its
// predecessor is missed by this head.
inline TList<TSegment> ChainSegmentsByAngle(TList<TSegment>& list, int32_t tolerance, double maxAngle) {
    using X = extended;
    TList<TSegment> out;
    while (list.Count() > 0) {
        TSegment head = list[0];
        list.Delete(0);
        int32_t eX = head.X2, eY = head.Y2;
        int64_t ux = int64_t{head.X2} - head.X1, uy = int64_t{head.Y2} - head.Y1;
        int32_t joined = 0;
        double sum = 0.0;
        int32_t i = 0;
        while (i < list.Count()) {
            const TSegment c = list[i];
            // The window is one-sided in y: a candidate may start level with the current end or up
            // to tolerance at greater y, but not at smaller y, while x may differ either way.
            if (!(int64_t{eX} - tolerance <= c.X1 && c.X1 <= int64_t{eX} + tolerance && eY <= c.Y1 &&
                  c.Y1 <= int64_t{eY} + tolerance)) {
                ++i;
                continue;
            }
            const int64_t vx = int64_t{c.X2} - c.X1, vy = int64_t{c.Y2} - c.Y1;
            double a;
            // Two horizontal segments count as no turn even when they point in opposite
            // directions.
            if (uy == 0 && vy == 0) {
                a = 0.0;
            } else if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) {
                // A zero-length segment has no direction, and the quotient below would divide by
                // zero.
                a = 0.0;
            } else {
                const double uu = static_cast<double>(X(ux) * X(ux) + X(uy) * X(uy));
                const double vv = static_cast<double>(X(vx) * X(vx) + X(vy) * X(vy));
                const X q = (X(ux) * X(vx) + X(uy) * X(vy)) / (sqrtl(X(uu)) * sqrtl(X(vv)));
                a = std::acos(static_cast<double>(q));
            }
            if (static_cast<double>(joined) > 1.5707963267948966)
                a = static_cast<double>(-X(a) - X(3.141592653589793));
            // The running sum takes the angle before the test and keeps it even if the candidate
            // is then refused.
            sum = static_cast<double>(X(sum) + X(a));
            const X degrees = X(sum) * 180.0L * X(0.3183098861837907);
            // Truncation to whole degrees comes before the comparison: 0.5 radians is 28.6
            // degrees, becomes 28, and so passes a maxAngle of 28.5.
            const int64_t d = static_cast<int64_t>(truncl(degrees));
            if (std::fabs(static_cast<double>(d)) >= maxAngle) {
                ++i;
                continue;
            }
            ++joined;
            // The next angle is measured from the segment just joined, not from the head's
            // original direction.
            ux = vx;
            uy = vy;
            eX = c.X2;
            eY = c.Y2;
            list.Delete(i);
        }
        head.X2 = eX;
        head.Y2 = eY;
        out.Add(head);
    }
    return out;
}

// A head without a partner starting near its end is returned unchanged. With one, the line runs
// from the head's start to the partner's end; the joint between them is not tested, so
// (0,0)-(10,8) and (10,8)-(20,0) give (0,0)-(20,0).
inline TList<TSegment> FuseCollinearSegments(TList<TSegment>& list, int32_t tolerance) {
    using X = extended;
    // Records are values here; a tag keeps track of which one is the partner.
    struct Tagged {
        TSegment s;
        int32_t id;
    };
    TList<Tagged> work;
    for (int32_t i = 0; i < list.Count(); ++i) work.Add(Tagged{list[i], i});
    list.Clear();

    TList<TSegment> out;
    while (work.Count() > 0) {
        const TSegment h = work[0].s;
        work.Delete(0);
        int32_t sX = h.X1, sY = h.Y1, eX = h.X2, eY = h.Y2;

        int32_t partnerId = -1;
        TSegment q;
        for (int32_t j = 0; j < work.Count(); ++j) {
            const TSegment& c = work[j].s;
            if (int64_t{h.X2} - tolerance <= c.X1 && c.X1 <= int64_t{h.X2} + tolerance &&
                int64_t{h.Y2} - tolerance <= c.Y1 && c.Y1 <= int64_t{h.Y2} + tolerance) {
                partnerId = work[j].id;
                q = c;
                break;
            }
        }
        if (partnerId >= 0) {
            // A line with equal x at both ends has no slope, so it is tested by x distance instead
            // of dividing by zero.
            const bool vertical = q.X2 == h.X1;
            double slope = 0.0, intercept = 0.0;
            if (!vertical) {
                slope = static_cast<double>(X(int64_t{q.Y2} - h.Y1) / X(int64_t{q.X2} - h.X1));
                intercept = static_cast<double>(X(h.Y1) - X(h.X1) * X(slope));
            }
            const auto onLine = [&](int32_t x, int32_t y) {
                if (vertical) return int64_t{h.X1} - tolerance <= x && x <= int64_t{h.X1} + tolerance;
                const X l = X(x) * X(slope) + X(intercept);
                // Tolerance is measured along y, not at right angles to the line, so steep lines
                // accept a narrower band.
                return l - X(tolerance) <= X(y) && X(y) <= l + X(tolerance);
            };
            const auto along = [&](const TSegment& r) { return onLine(r.X1, r.Y1) && onLine(r.X2, r.Y2); };

            eX = q.X2;
            eY = q.Y2;
            int32_t j = 0;
            while (j < work.Count()) {
                const TSegment r = work[j].s;
                if (along(r) && int64_t{eY} - tolerance <= r.Y1 && r.Y1 <= int64_t{eY} + tolerance) {
                    work.Delete(j);
                    // A matching segment is consumed even when it doesn't reach further; only a
                    // larger y moves the end, and later entries are compared with the moved end.
                    if (r.Y2 > eY) {
                        eX = r.X2;
                        eY = r.Y2;
                    }
                } else {
                    ++j;
                }
            }
            j = 0;
            while (j < work.Count()) {
                const TSegment r = work[j].s;
                if (along(r) && int64_t{sY} - tolerance <= r.Y2 && r.Y2 <= int64_t{sY} + tolerance) {
                    work.Delete(j);
                    if (r.Y2 < sY) {
                        sX = r.X2;
                        sY = r.Y2;
                    }
                } else {
                    ++j;
                }
            }
            // The walks may have shifted the partner's index or already consumed it, so it is
            // looked up by id and may not be found. Left in the list, it would become a head
            // itself.
            for (int32_t k = 0; k < work.Count(); ++k) {
                if (work[k].id == partnerId) {
                    work.Delete(k);
                    break;
                }
            }
        }
        out.Add(TSegment{sX, sY, eX, eY});
    }
    return out;
}

}  // namespace shapetrace::plain
