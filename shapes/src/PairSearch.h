#pragma once
// A pair search over a list of points (stroke ends or corners): each point
// in turn, in list order, tests itself against the other points of the list
// in list order, and the pairs that pass become shapes.
//
// The search owns the turns and their bookkeeping: the counting table over
// the region's mask, the partner screen, the turns' threads, the settled
// pairs and, with local pairing, the blob of every point. Its verdicts are
// those of testing each pair in order against the mask as the passes before
// it left it. A detector states only its rules:
//
//   struct Rules {
//       // Which partners a pass takes (PassTakes below).
//       static constexpr PassTakes kTakes;
//       // The box of the test of a pair whose points lie in two columns,
//       // around the pair's bounding rectangle, and the lower limit of the
//       // count over the pair's length (for the partner screen).
//       static constexpr BoxReach kReach;
//       static constexpr double kLowerRatio;
//       // Optional: where the test from p sees the partner c. A partner the
//       // test sees elsewhere moves there for good once it has been tested.
//       // Without it the test sees every partner where it stands.
//       TFeaturePoint Partner(const TFeaturePoint& p, const TFeaturePoint& c) const;
//       // The pair test. It changes no shared data: tests of one turn may
//       // run on several threads at once.
//       Verdict Test(const TFeaturePoint& p, const TFeaturePoint& c, BandCounter& counter) const;
//       // What the pass of (p, c) erases (through cells) and records.
//       void Pass(const TFeaturePoint& p, const TFeaturePoint& c, CountedMask& cells);
//       // With PassTakes::EveryPartner: whether the turn's point leaves the
//       // list after a turn in which that many partners passed.
//       bool Leaves(int32_t passes) const;
//   };
#include <algorithm>
#include <optional>
#include <vector>

#include "BandCounter.h"
#include "CountedMask.h"
#include "LocalPairing.h"
#include "PairGeometry.h"
#include "PartnerGrid.h"
#include "PairTurns.h"
#include "PartnerScreen.h"
#include "Payoff.h"
#include "SettledPairs.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

// Which partners of a turn a pass takes.
enum class PassTakes {
    // The first partner that passes: both points of the pair leave the list
    // and the turn ends.
    FirstPartner,
    // Every partner that passes, each test reading the mask as the passes
    // before it left it; the turn's point leaves the list after its turn
    // when the rules say so.
    EveryPartner,
};

class PairSearch {
public:
    // points: the list searched, at the search's start.
    PairSearch(const TAnalysisContext& ctx, RegionMask& mask, TList<TFeaturePoint>& points, BoxReach reach,
               double lowerRatio)
        : ctx_(ctx), points_(points), cells_(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels),
          turns_(cells_, ctx.Budget), screen_(cells_, reach, lowerRatio, ctx.Budget),
          settled_(points.Count(), SettledPairs::EntriesFor(ctx.ImgWidth, ctx.ImgHeight)) {
        if (ctx.Pairing == TPairingMode::Local)
            blobs_.emplace(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels, points.Items());
    }

    // Searches the list with the detector's rules. A turn whose point leaves
    // the list is followed by the turn of the point now at its index.
    template <typename Rules>
    void Run(Rules& rules) {
        // Long lists are kept by square for the whole search.
        if (!blobs_ && points_.Count() >= kLeastGridded && PartnerGrid::Fits(points_.Items()))
            grid_.emplace(points_.Items());
        int32_t i = 0;
        while (i < points_.Count()) {
            NoteTurn(ctx_, i, points_.Count());
            if (!Turn(i, rules)) ++i;
        }
    }

private:
    // The turn of the point at index i; returns true when that point left
    // the list.
    template <typename Rules>
    bool Turn(int32_t i, Rules& rules);

    // The point at index j leaves the list.
    void Remove(int32_t j) {
        points_.Delete(j);
        settled_.Delete(j);
        if (grid_) grid_->Delete(j);
        if (blobs_) blobs_->Remove(j);
    }

    const TAnalysisContext& ctx_;
    TList<TFeaturePoint>& points_;
    CountedMask cells_;
    PairTurns turns_;
    PartnerScreen screen_;
    SettledPairs settled_;
    std::optional<BlobPartners> blobs_;  // with local pairing only
    std::optional<PartnerGrid> grid_;    // long lists
    std::vector<uint8_t> squareTooFew_;  // per square of grid_, in a gridded turn
    std::vector<int32_t> open_;          // the list indices of a sifted turn's open partners
    Payoff sifts_{4};                    // sifting pays while it spares a quarter of the list
    Payoff grids_{2};                    // visiting the kept squares only, while it spares half
    static constexpr int32_t kLeastGridded = 256;  // shorter lists are walked
};

template <typename Rules>
bool PairSearch::Turn(int32_t i, Rules& rules) {
    constexpr bool kFirstOnly = Rules::kTakes == PassTakes::FirstPartner;
    constexpr bool kMoves = requires(Rules& r, const TFeaturePoint& a) { r.Partner(a, a); };
    settled_.BeginTurn(i);
    const TFeaturePoint p = points_[i];
    const auto partner = [&](int32_t j) {
        if constexpr (kMoves)
            return rules.Partner(p, points_[j]);
        else
            return points_[j];
    };
    // A pair settled in an earlier turn stays so while neither point moves;
    // a partner that the test would see elsewhere is open.
    const auto known = [&](int32_t j) {
        if constexpr (kMoves)
            if (!(partner(j) == points_[j])) return false;
        return settled_.KnownTooFew(i, j);
    };
    // While that spares enough of the walk, the partners in squares of the
    // grid that the screen rejects as a whole are passed over, or else the
    // settled partners are sifted out before the screen, and the turn
    // visits only those still open; otherwise each partner the screen
    // leaves open asks on its own.
    const bool gridded = grid_ && grid_->Crowded() && grids_.Due();
    const bool sift = !gridded && sifts_.Due();
    const bool sifted = gridded || sift;
    const auto test = [&](BandCounter& counter, int32_t j) {
        if (j == i) return Verdict::Fails;
        if (!sifted && known(j)) return Verdict::TooFew;
        return rules.Test(p, partner(j), counter);
    };

    // The partners tried, in list order: every other point, or those of
    // p's blob; when sifted, those still open among them.
    const std::vector<int32_t>* blob = blobs_ ? &blobs_->PartnersOf(i) : nullptr;
    const int32_t listed = blob ? static_cast<int32_t>(blob->size()) : points_.Count();
    const auto listIndex = [&](int32_t k) { return blob ? (*blob)[static_cast<size_t>(k)] : k; };
    if (gridded) {
        screen_.ScreenSquares(p.X, p.Y, grid_->Squares(), squareTooFew_);
        cells_.NoteStaleReads(screen_.TakeReads());
        open_.clear();
        int64_t kept = 0;
        grid_->ForEachKept(squareTooFew_, [&](int32_t j) {
            ++kept;
            if (j != i && !known(j)) open_.push_back(j);
        });
        grids_.Note(listed - kept, listed);
    } else if (sift) {
        open_.clear();
        for (int32_t k = 0; k < listed; ++k) {
            const int32_t j = listIndex(k);
            if (j != i && !known(j)) open_.push_back(j);
        }
        sifts_.Note(listed - static_cast<int64_t>(open_.size()), listed);
    }
    const int32_t tried = sifted ? static_cast<int32_t>(open_.size()) : listed;
    const int32_t* order = sifted ? open_.data() : blob ? blob->data() : nullptr;
    const auto partnerIndex = [order](int32_t k) { return order ? order[k] : k; };
    screen_.Screen(p.X, p.Y, tried, [&](int32_t k, int32_t& x, int32_t& y) {
        const int32_t j = partnerIndex(k);
        if (j == i) return false;
        const TFeaturePoint c = partner(j);
        x = c.X, y = c.Y;
        return true;
    });
    cells_.NoteStaleReads(screen_.TakeReads());
    // The verdicts against the mask as the turn starts, up to the first pass
    // when that ends the turn.
    const int32_t stop = turns_.Evaluate(tried, kFirstOnly, [&](BandCounter& counter, int32_t k) {
        return screen_.TooFew(k) ? Verdict::TooFew : test(counter, partnerIndex(k));
    }, tried - screen_.Rejected());

    int32_t passes = 0;
    const int32_t tested = kFirstOnly ? std::min(stop + 1, tried) : tried;
    for (int32_t k = 0; k < tested; ++k) {
        const int32_t j = partnerIndex(k);
        if (j == i) continue;
        // A pass erased cells: a verdict other than "too few" is decided again.
        Verdict verdict = turns_.At(k);
        if (passes > 0 && verdict != Verdict::TooFew) verdict = test(turns_.Counter(), j);
        // A tested partner stays where its test saw it.
        if constexpr (kMoves) {
            TFeaturePoint& stored = points_[j];
            const TFeaturePoint c = rules.Partner(p, stored);
            if (!(c == stored)) {
                stored = c;
                settled_.Moved(j);
                if (grid_) grid_->Moved(j, c);
            }
        }
        if (verdict != Verdict::TooFew) settled_.Unsettled(j);
        if (verdict != Verdict::Passes) continue;

        ++passes;
        rules.Pass(p, points_[j], cells_);
        if constexpr (kFirstOnly) {
            // The later entry first, so that the earlier index stays valid.
            Remove(std::max(i, j));
            Remove(std::min(i, j));
            return true;
        }
    }
    if constexpr (!kFirstOnly) {
        if (rules.Leaves(passes)) {
            Remove(i);
            return true;
        }
    }
    return false;
}

}  // namespace shapetrace::detail
