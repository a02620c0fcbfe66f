#include "PartnerScreen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "BandCounter.h"
#include "shapetrace/AnalysisConstants.h"

namespace shapetrace::detail {

namespace {

using constants::kBandHalfWidth;

// The rounds of groups of a turn's members: wide groups and long runs
// first, then ever narrower groups and shorter runs for the members the
// round before left open. The rejections do not depend on them; they only
// set how much the screen reads and how many members it leaves to their own
// tests, whose band counts cost far more than a few more runs: the tighter
// last round rejects most of the members the first two leave open.
constexpr PartnerScreen::Round kRounds[] = {{12.0, 8.0, 64}, {6.0, 4.0, 64}, {3.0, 1.5, 64}};
// Cells of the partners' grid are 2^kSquareShift pixels square; a chunk of
// fewer members is not screened cell by cell. A cell's wedge is read in
// runs of kCellRound.
constexpr size_t kLeastForCells = 2048;
constexpr PartnerScreen::Round kCellRound{0.0, 32.0, 256};
constexpr size_t kCellsPerBlock = 64;
constexpr uint32_t kRejectedCell = std::numeric_limits<uint32_t>::max();
// The most slope buckets per side, for the order of the members.
constexpr int32_t kMostBuckets = 2048;
// Groups per block of work for the run's threads, and the fewest blocks
// worth waking the helpers for.
constexpr size_t kGroupsPerBlock = 32;
constexpr int32_t kLeastParallelBlocks = 4;
// Smaller groups are left to their members' own tests; larger ones are cut.
constexpr size_t kLeastGroup = 3;
constexpr size_t kMostGroup = 256;
// How far the float slope, and a band of either direction, may lie from the
// exact line, relative to the magnitudes involved: four times the float's
// rounding.
const double kRelativeSlack = std::ldexp(1.0, -22);
// Rows the limits of a run's rectangle are widened by, far above the
// rounding of the double arithmetic that forms them.
constexpr double kRowMargin = 1.0e-3;

// The slope's bucket among the given number: the key slope / (1 + |slope|)
// grows with the slope.
int32_t BucketOf(double slope, int32_t buckets) {
    const double key = slope / (1.0 + std::fabs(slope));
    return std::clamp(static_cast<int32_t>((key + 1.0) * 0.5 * buckets), 0, buckets - 1);
}

// The largest integer at or below v and the smallest at or above it, for v
// well inside the int64 range.
int64_t Floor(double v) {
    const auto k = static_cast<int64_t>(v);
    return static_cast<double>(k) > v ? k - 1 : k;
}
int64_t Ceil(double v) {
    const auto k = static_cast<int64_t>(v);
    return static_cast<double>(k) < v ? k + 1 : k;
}

}  // namespace

template <typename Work>
void PartnerScreen::RunBlocks(int32_t blocks, Work&& work) {
    if (budget_ && blocks >= kLeastParallelBlocks)
        budget_->ForEachBlock(blocks, work);
    else
        for (int32_t block = 0; block < blocks; ++block) work(block, 0);
    for (Scratch& scratch : scratch_) reads_ += std::exchange(scratch.Reads, 0);
}

PartnerScreen::PartnerScreen(const CountedMask& cells, BoxReach reach, double lowerRatio, TThreadBudget* budget)
    : cells_(cells), reach_(reach), budget_(budget && budget->Threads() > 1 ? budget : nullptr),
      scratch_(static_cast<size_t>(budget_ ? budget_->Threads() : 1)) {
    // The lower limit's least count is at least lowerRatio * L / kCountFactor
    // shrunk by the float roundings of the length and of the scaled count
    // (under 2^-22 together); two parts in 10^6 stay below it.
    const double least = lowerRatio / constants::kCountFactor * (1.0 - 2.0e-6);
    needFactor_ = least * least;
}

int64_t PartnerScreen::Decide(int32_t px, int32_t py) {
    int32_t minX = px, maxX = px, minY = py, maxY = py;
    for (const Member& m : members_) {
        minX = std::min(minX, m.X), maxX = std::max(maxX, m.X);
        minY = std::min(minY, m.Y), maxY = std::max(maxY, m.Y);
    }
    const bool negative = minX < 0 || minY < 0;
    farthest_ = static_cast<double>(std::max({-int64_t{minX}, int64_t{maxX}, -int64_t{minY}, int64_t{maxY}}));
    int64_t rejected = 0;
    if (!negative && members_.size() >= kLeastForCells && cellScreens_.Due()) {
        const size_t looked = members_.size();
        const int64_t cells = ScreenCells(px, py, maxX, maxY);
        cellScreens_.Note(cells, static_cast<int64_t>(looked));
        rejected += cells;
    }

    // Slope, length and reach of each member. First the capacity of each
    // member's own box: its region cells, at most kMostBandRows per
    // column, settle most pairs of a sparse region with one read.
    size_t kept = 0;
    const auto buckets = std::clamp<int32_t>(static_cast<int32_t>(std::bit_ceil(members_.size() / 4 + 1)), 16, kMostBuckets);
    int64_t reads = 0;
    for (const Member& candidate : members_) {
        Member m = candidate;
        const int64_t dx = int64_t{m.X} - px, dy = int64_t{m.Y} - py;
        const int64_t squares = dx * dx + dy * dy;
        const int64_t x0 = std::min<int64_t>(px, m.X) - reach_.Left, x1 = std::max<int64_t>(px, m.X) + reach_.Right;
        const int64_t y0 = std::min<int64_t>(py, m.Y) - reach_.Above, y1 = std::max<int64_t>(py, m.Y) + reach_.Below;
        // The columns alone bound steep pairs' capacity; the others read
        // their box's region cells.
        const double need = needFactor_ * static_cast<double>(squares);
        const auto most = static_cast<double>((x1 - x0 + 1) * kMostBandRows);
        double capacity = most;
        if (most * most >= need) {
            ++reads;
            capacity = std::min(capacity, static_cast<double>(CellsIn(Box{x0, x1, y0, y1})));
        }
        if (capacity * capacity < need) {
            tooFew_[static_cast<size_t>(m.K)] = 1;
            ++rejected;
            continue;
        }
        m.Slope = static_cast<double>(dy) / static_cast<double>(dx);
        m.Squares = static_cast<double>(squares);
        const bool right = dx > 0;
        m.Reach = static_cast<int32_t>(right ? dx + reach_.Right : reach_.Left - dx);
        m.Bucket = (right ? 0 : buckets) + BucketOf(m.Slope, buckets);
        members_[kept++] = m;
    }
    members_.resize(kept);
    reads_ += reads;
    if (members_.size() < kLeastGroup) return rejected;

    // Counting sort by side and slope bucket.
    bucketStart_.assign(static_cast<size_t>(2 * buckets) + 1, 0);
    for (const Member& m : members_) ++bucketStart_[static_cast<size_t>(m.Bucket) + 1];
    for (size_t b = 1; b < bucketStart_.size(); ++b) bucketStart_[b] += bucketStart_[b - 1];
    sorted_.resize(members_.size());
    for (const Member& m : members_) sorted_[bucketStart_[static_cast<size_t>(m.Bucket)]++] = m;

    // A coarse round of wide groups settles most members; finer rounds of
    // narrower groups take the members the round before left open.
    for (const Round& round : kRounds) {
        RunRound(px, py, round, buckets);
        size_t left = 0;
        for (size_t m = 0; m < sorted_.size(); ++m)
            if (open_[m]) sorted_[left++] = sorted_[m];
        sorted_.resize(left);
        if (left < kLeastGroup) break;
    }
    for (Scratch& scratch : scratch_) rejected += std::exchange(scratch.Rejected, 0);
    return rejected;
}

void PartnerScreen::RunRound(int32_t px, int32_t py, const Round& round, int32_t buckets) {
    // Groups: consecutive members of one side while their bands fan out by
    // at most round.Spread rows over the group's columns.
    groups_.clear();
    open_.assign(sorted_.size(), 1);
    size_t begin = 0;
    while (begin < sorted_.size()) {
        const bool right = sorted_[begin].Bucket < buckets;
        double lo = sorted_[begin].Slope, hi = lo;
        int32_t reach = sorted_[begin].Reach;
        size_t end = begin + 1;
        while (end < sorted_.size() && end - begin < kMostGroup && (sorted_[end].Bucket < buckets) == right) {
            const double nextLo = std::min(lo, sorted_[end].Slope), nextHi = std::max(hi, sorted_[end].Slope);
            const int32_t nextReach = std::max(reach, sorted_[end].Reach);
            if ((nextHi - nextLo) * nextReach > round.Spread) break;
            lo = nextLo, hi = nextHi, reach = nextReach;
            ++end;
        }
        if (end - begin >= kLeastGroup)
            groups_.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end), lo, hi, reach});
        begin = end;
    }
    const auto blocks = static_cast<int32_t>((groups_.size() + kGroupsPerBlock - 1) / kGroupsPerBlock);
    const auto work = [&](int32_t block, int32_t slot) {
        Scratch& scratch = scratch_[static_cast<size_t>(slot)];
        const size_t first = static_cast<size_t>(block) * kGroupsPerBlock;
        for (size_t g = first; g < std::min(groups_.size(), first + kGroupsPerBlock); ++g)
            DecideGroup(px, py, round, groups_[g], scratch);
    };
    RunBlocks(blocks, work);
}

int64_t PartnerScreen::ScreenCells(int32_t px, int32_t py, int32_t maxX, int32_t maxY) {
    const int64_t gridWidth = (int64_t{maxX} >> kSquareShift) + 1, gridHeight = (int64_t{maxY} >> kSquareShift) + 1;
    if (gridWidth * gridHeight > std::max<int64_t>(4 * static_cast<int64_t>(members_.size()), 1 << 16)) return 0;
    // The cells that hold members; cellState_ counts a cell's members, and
    // is kRejectedCell once its members are known to hold too few.
    cellState_.assign(static_cast<size_t>(gridWidth * gridHeight), 0);
    occupied_.clear();
    for (Member& m : members_) {
        m.Bucket = static_cast<int32_t>((int64_t{m.Y} >> kSquareShift) * gridWidth + (int64_t{m.X} >> kSquareShift));
        if (cellState_[static_cast<size_t>(m.Bucket)]++ == 0) occupied_.push_back(static_cast<uint32_t>(m.Bucket));
    }

    const auto work = [&](int32_t block, int32_t slot) {
        Scratch& scratch = scratch_[static_cast<size_t>(slot)];
        const size_t firstCell = static_cast<size_t>(block) * kCellsPerBlock;
        for (size_t n = firstCell; n < std::min(occupied_.size(), firstCell + kCellsPerBlock); ++n) {
            const uint32_t c = occupied_[n];
            if (SquareTooFew(px, py, int64_t{c} % gridWidth, int64_t{c} / gridWidth, farthest_, scratch))
                cellState_[c] = kRejectedCell;
        }
    };
    const auto blocks = static_cast<int32_t>((occupied_.size() + kCellsPerBlock - 1) / kCellsPerBlock);
    RunBlocks(blocks, work);

    size_t kept = 0;
    for (const Member& m : members_) {
        if (cellState_[static_cast<size_t>(m.Bucket)] == kRejectedCell)
            tooFew_[static_cast<size_t>(m.K)] = 1;
        else
            members_[kept++] = m;
    }
    const auto rejected = static_cast<int64_t>(members_.size() - kept);
    members_.resize(kept);
    return rejected;
}

bool PartnerScreen::SquareTooFew(int32_t px, int32_t py, int64_t column, int64_t row, double farthest,
                                 Scratch& scratch) const {
    const int64_t x0 = column << kSquareShift, x1 = x0 + (int64_t{1} << kSquareShift) - 1;
    const int64_t y0 = row << kSquareShift, y1 = y0 + (int64_t{1} << kSquareShift) - 1;
    if (x0 <= px && px <= x1) return false;  // points on both sides, or in the point's column
    const bool right = x0 > px;
    // Offsets of the square from the point; its slopes are extreme at its
    // corners.
    const int64_t near = right ? x0 - px : px - x1, far = right ? x1 - px : px - x0;
    const int64_t dy0 = y0 - py, dy1 = y1 - py;
    const int64_t farRows = std::max(std::abs(dy0), std::abs(dy1));
    if (far * far + farRows * farRows >= (int64_t{1} << 31)) return false;
    const int64_t nearRows = dy0 > 0 ? dy0 : (dy1 < 0 ? -dy1 : 0);
    const double need = needFactor_ * static_cast<double>(near * near + nearRows * nearRows);
    // First the region cells of every box of the square's points at once:
    // the rectangle from the point to the square, widened by the boxes'
    // reach.
    const int64_t bx0 = std::min<int64_t>(px, x0) - reach_.Left, bx1 = std::max<int64_t>(px, x1) + reach_.Right;
    const int64_t by0 = std::min<int64_t>(py, y0) - reach_.Above, by1 = std::max<int64_t>(py, y1) + reach_.Below;
    ++scratch.Reads;
    const auto inBox = static_cast<double>(CellsIn(Box{bx0, bx1, by0, by1}));
    if (inBox * inBox < need) return true;
    const double dxNear = static_cast<double>(right ? near : -near);
    const double dxFar = static_cast<double>(right ? far : -far);
    const double slopes[4] = {static_cast<double>(dy0) / dxNear, static_cast<double>(dy0) / dxFar,
                              static_cast<double>(dy1) / dxNear, static_cast<double>(dy1) / dxFar};
    const double lo = std::min({slopes[0], slopes[1], slopes[2], slopes[3]});
    const double hi = std::max({slopes[0], slopes[1], slopes[2], slopes[3]});
    const auto reach = static_cast<int32_t>(far + (right ? reach_.Right : reach_.Left));
    int64_t width = 0;
    const int64_t runs = WedgeTotals(px, py, right, lo, hi, reach, kCellRound, farthest, scratch, width);
    const auto bound = static_cast<double>(scratch.RunTotals[static_cast<size_t>(runs - 1)]);
    return bound * bound < need;
}

void PartnerScreen::ScreenSquares(int32_t px, int32_t py, const std::vector<Square>& squares,
                                  std::vector<uint8_t>& tooFew) {
    tooFew.assign(squares.size(), 0);
    const auto work = [&](int32_t block, int32_t slot) {
        Scratch& scratch = scratch_[static_cast<size_t>(slot)];
        const size_t first = static_cast<size_t>(block) * kCellsPerBlock;
        for (size_t n = first; n < std::min(squares.size(), first + kCellsPerBlock); ++n) {
            const Square& square = squares[n];
            if (square.Points == 0) continue;
            // Every point of the square lies at most this far from 0.
            const auto farthest = static_cast<double>(std::max<int64_t>(
                {int64_t{px}, int64_t{py}, (square.Column + 1) << kSquareShift, (square.Row + 1) << kSquareShift}));
            if (SquareTooFew(px, py, square.Column, square.Row, farthest, scratch)) tooFew[n] = 1;
        }
    };
    const auto blocks = static_cast<int32_t>((squares.size() + kCellsPerBlock - 1) / kCellsPerBlock);
    RunBlocks(blocks, work);
}

int64_t PartnerScreen::WedgeTotals(int32_t px, int32_t py, bool right, double lo, double hi, int32_t reach,
                                   const Round& round, double farthest, Scratch& scratch, int64_t& width) const {
    // The float slopes lie within |slope| * 2^-24 of the exact ones (the
    // double quotient within 2^-53). A band of either direction lies within
    // (|y| + |x * slope|) * 2^-24 of the line through its point with the
    // float slope, for both points' coordinates, and the two points' lines
    // differ by |dy| * 2^-24 at most: the slack holds all of it four times.
    lo -= std::fabs(lo) * kRelativeSlack;
    hi += std::fabs(hi) * kRelativeSlack;
    const double steep = std::max(std::fabs(lo), std::fabs(hi));
    const double slack = (2.0 * farthest * steep + 4.0 * farthest + 1.0) * kRelativeSlack;

    // Outwards from the turn's point: u = (x - px) * sign, from the box's
    // first column behind the point to the farthest column, in runs of at
    // most round.Drift rows of drift and round.MostWidth columns.
    const int64_t start = -int64_t{right ? reach_.Left : reach_.Right};
    width = steep * static_cast<double>(round.MostWidth) <= round.Drift
                ? round.MostWidth
                : std::max<int64_t>(1, static_cast<int64_t>(round.Drift / steep));
    const int64_t runs = (reach - start) / width + 1;
    std::vector<int64_t>& totals = scratch.RunTotals;
    totals.resize(static_cast<size_t>(runs));
    const double y = static_cast<double>(py);
    int64_t total = 0;
    for (int64_t r = 0; r < runs; ++r) {
        const int64_t ua = start + r * width, ub = std::min<int64_t>(ua + width - 1, reach);
        // The run's columns as offsets d0 <= d1 from the point.
        const int64_t d0 = right ? ua : -ub, d1 = right ? ub : -ua;
        const auto a = static_cast<double>(d0), b = static_cast<double>(d1);
        // The line's offset d * slope over the slopes is lowest at d * lo
        // for d >= 0 and at d * hi for d < 0, and linear in d.
        const double lowest = std::min(a >= 0 ? a * lo : a * hi, b >= 0 ? b * lo : b * hi);
        const double highest = std::max(a >= 0 ? a * hi : a * lo, b >= 0 ? b * hi : b * lo);
        const int64_t first = Floor(y + lowest - slack - kBandHalfWidth - kRowMargin) + 1;
        const int64_t last = Ceil(y + highest + slack + kBandHalfWidth + kRowMargin) - 1;
        const int64_t x0 = px + d0, x1 = px + d1;
        total += CellsIn(Box{x0, x1, first, last});
        totals[static_cast<size_t>(r)] = total;
    }
    scratch.Reads += runs;
    return runs;
}

void PartnerScreen::DecideGroup(int32_t px, int32_t py, const Round& round, const Group& group, Scratch& scratch) {
    const bool right = sorted_[group.Begin].X > px;
    int64_t width = 0;
    WedgeTotals(px, py, right, group.Lo, group.Hi, group.Reach, round, farthest_, scratch, width);
    const int64_t start = -int64_t{right ? reach_.Left : reach_.Right};
    for (size_t m = group.Begin; m < group.End; ++m) {
        const Member& member = sorted_[m];
        const auto bound = static_cast<double>(scratch.RunTotals[static_cast<size_t>((member.Reach - start) / width)]);
        if (bound * bound < needFactor_ * member.Squares) {
            tooFew_[static_cast<size_t>(member.K)] = 1;
            open_[m] = 0;
            ++scratch.Rejected;
        }
    }
}

}  // namespace shapetrace::detail
