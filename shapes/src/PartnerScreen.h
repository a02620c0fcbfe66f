#pragma once
// The partner screen: rejects, before their own tests, the partners of a turn
// whose pairs hold too few region cells, many partners at a time.
//
// Terms (see PairGeometry.h for pair, band, count and limits):
// - The partners of a turn lie on the right of the turn's point (larger
//   columns) or on its left. The wedge of a set of partners on one side is
//   the union of their pairs' bands, in both directions of each pair, over
//   the columns from the turn's point outwards. It is cut into runs of
//   adjacent columns; each run's rectangle holds every row of the wedge in
//   its columns, so the region cells of the runs up to a partner's last
//   column bound its pair's count from above.
// - A partner whose bound lies below the least count its pair's length asks
//   for holds too few region cells in both directions: Verdict::TooFew, the
//   verdict its own test gives or would be entitled to give.
//
// A turn's partners are screened in three stages, each taking what the one
// before left:
// - Cells of a grid over the partners (long lists only): the rectangle from
//   the point to a cell, then the wedge of the slopes to the cell's square,
//   settle all the partners in the cell at once.
// - Each partner's own box: its region cells, at most kMostBandRows per
//   column (the capacity its test starts with).
// - Groups: the partners of one side, in the order of their slopes, cut
//   into groups whose bands fan out by at most a few rows over the group's
//   columns, first wide groups and then narrow ones.
//
// The bounds read the counting table as it stands: a stale table counts
// erased cells too, which only raises the bounds. Partners in the turn's
// column and partners whose boxes wrap across many rows are left to their
// own tests. A stage that rejects little pauses for a while (Payoff.h): it rejects
// too small a share when it leaves more than half of its members open.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "CountedMask.h"
#include "Payoff.h"
#include "shapetrace/ThreadBudget.h"

namespace shapetrace::detail {

// How many columns a pair's box reaches left of the pair's left point and
// right of its right point, and how many rows above the upper one and below
// the lower one.
struct BoxReach {
    int32_t Left, Right, Above, Below;
};

class PartnerScreen {
public:
    // lowerRatio: the pair test's lower limit over the pair's length.
    // budget: the run's threads, or null for a screen on the calling thread.
    PartnerScreen(const CountedMask& cells, BoxReach reach, double lowerRatio, TThreadBudget* budget = nullptr);

    // Screens the partners 0 .. count - 1 of the point (px, py).
    // where(k, x, y) puts partner k where its test sees it and returns true,
    // or returns false for a partner that is to be tested on its own.
    template <typename Where>
    void Screen(int32_t px, int32_t py, int32_t count, Where&& where) {
        tooFew_.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
        lastRejected_ = 0;
        if (count < kLeastPartners || !screens_.Due()) return;
        // Long lists a chunk at a time, so that the screen's memory stays small.
        int64_t screened = 0, rejected = 0;
        members_.reserve(static_cast<size_t>(std::min(count, kChunk)));
        for (int32_t chunk = 0; chunk < count; chunk += kChunk) {
            members_.clear();
            for (int32_t k = chunk; k < count && k - chunk < kChunk; ++k) {
                int32_t x = 0, y = 0;
                if (where(k, x, y) && x != px &&
                    cells_.Reachable(Box{int64_t{std::min(px, x)} - reach_.Left, int64_t{std::max(px, x)} + reach_.Right, 0, 0}))
                    members_.push_back(Member{k, x, y, 0, 0, 0.0, 0.0});
            }
            screened += static_cast<int64_t>(members_.size());
            rejected += Decide(px, py);
        }
        screens_.Note(rejected, screened);
        lastRejected_ = static_cast<int32_t>(rejected);
    }

    // The grid the screen groups far partners by: squares of 2^kSquareShift
    // pixels, square (column, row) holding the points with x >> kSquareShift
    // == column and y >> kSquareShift == row.
    static constexpr int32_t kSquareShift = 4;
    struct Square {
        int64_t Column, Row;
        int32_t Points;  // none: passed over
    };
    // Sets tooFew[n] to 1 for each square n (of points at non-negative
    // coordinates) in which every point's pair with the point (px, py)
    // holds too few region cells, to 0 for the others: the squares a
    // search keeps its partners in across its turns.
    void ScreenSquares(int32_t px, int32_t py, const std::vector<Square>& squares, std::vector<uint8_t>& tooFew);

    // How many partners of the last turn the screen rejected.
    int32_t Rejected() const { return lastRejected_; }

    // True when the screen showed that partner k's pair holds too few cells.
    bool TooFew(int32_t k) const { return tooFew_[static_cast<size_t>(k)] != 0; }

    // The table's rectangle reads made since last asked.
    int64_t TakeReads() {
        const int64_t reads = reads_;
        reads_ = 0;
        return reads;
    }

private:
    // A turn with fewer partners is left to the partners' own tests.
    static constexpr int32_t kLeastPartners = 16;
    // The most partners screened at once.
    static constexpr int32_t kChunk = 1 << 14;

    struct Member {
        int32_t K;
        int32_t X, Y;    // where the partner's test sees it
        int32_t Reach;   // columns from the turn's point to the last column of the pair's box, outwards
        int32_t Bucket;  // the side (right first) and the slope's bucket on it
        double Slope;    // dy / dx
        double Squares;  // dx^2 + dy^2
    };
public:
    // How one round of groups bounds its members' counts.
    struct Round {
        double Spread;      // the most rows a group's bands fan out by
        double Drift;       // the most rows the line drifts by over a run
        int64_t MostWidth;  // the widest run
    };
private:
    struct Group {
        uint32_t Begin, End;  // its members in sorted_
        double Lo, Hi;        // their least and greatest slope
        int32_t Reach;        // their farthest reach
    };
    // What one thread needs for a group.
    struct Scratch {
        std::vector<int64_t> RunTotals;
        int64_t Reads = 0;
        int64_t Rejected = 0;
    };
    // Calls work(block, slot) for the blocks 0 .. blocks - 1, on the run's
    // threads when there are enough of them, and tallies the reads.
    template <typename Work>
    void RunBlocks(int32_t blocks, Work&& work);
    // Returns the number of members rejected.
    int64_t Decide(int32_t px, int32_t py);
    // Bounds the counts of the members in order (sorted by side and slope),
    // groups of them at a time; marks those with too few cells in tooFew_,
    // and the others in open_.
    void RunRound(int32_t px, int32_t py, const Round& round, int32_t buckets);
    void DecideGroup(int32_t px, int32_t py, const Round& round, const Group& group, Scratch& scratch);
    // The region cells the box addresses, as the table stands; far more than
    // any bound where the box wraps across too many rows.
    int64_t CellsIn(const Box& box) const {
        return cells_.Inside(box) ? cells_.RectAsIs(box.X0, box.X1, box.Y0, box.Y1)
                                  : cells_.CountAsIs(box).value_or(kUnbounded);
    }
    // A count no bound reaches, for a box whose cells are not a few rectangles.
    static constexpr int64_t kUnbounded = int64_t{1} << 40;
    // Rejects the members of whole cells of the partners' grid at once,
    // where a cell's wedge holds too few cells for its nearest corner, and
    // keeps the others in members_ (their Bucket then holds their cell).
    // Returns the number of members rejected.
    int64_t ScreenCells(int32_t px, int32_t py, int32_t maxX, int32_t maxY);
    // True when every pair of the point (px, py) with a point of the grid's
    // square (column, row) holds too few cells: the rectangle from the point
    // to the square, then the wedge of the slopes to the square. farthest:
    // the largest coordinate of those points, for the rounding slack.
    bool SquareTooFew(int32_t px, int32_t py, int64_t column, int64_t row, double farthest, Scratch& scratch) const;
    // The cumulative region cells of the runs of the wedge of the slopes lo
    // .. hi on one side of the point, up to the column reach; returns the
    // number of runs, puts their width in width. farthest: the largest |x|
    // and |y| of the pairs bounded.
    int64_t WedgeTotals(int32_t px, int32_t py, bool right, double lo, double hi, int32_t reach, const Round& round,
                        double farthest, Scratch& scratch, int64_t& width) const;

    const CountedMask& cells_;
    BoxReach reach_;
    double needFactor_;      // a count c with c * c < needFactor_ * squares is below the lower limit
    TThreadBudget* budget_;  // helpers for the groups of long lists, or null
    double farthest_ = 0.0;  // the largest |x| and |y| of the turn's point and its members
    int64_t reads_ = 0;
    int32_t lastRejected_ = 0;  // in the last turn
    std::vector<uint8_t> tooFew_;
    std::vector<Member> members_, sorted_;
    std::vector<uint8_t> open_;  // per sorted member: left open by its group
    std::vector<uint32_t> bucketStart_;
    std::vector<Group> groups_;
    std::vector<Scratch> scratch_;  // one per thread
    std::vector<uint32_t> cellState_, occupied_;  // per cell of the grid, and the cells that hold members
    Payoff screens_, cellScreens_;
};

}  // namespace shapetrace::detail
