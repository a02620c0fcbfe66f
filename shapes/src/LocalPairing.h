#pragma once
// Local pairing: pairs are tried only between points of one blob.
//
// A blob is an 8-connected component of the region cells of the mask as it
// stands when a pair stage starts (the end-point search, and each corner
// pass): cells are neighbours when they touch along a side or at a corner in
// the picture itself, never across the picture's left and right edges. Each
// point carries the blob of the cell it stands on at that moment, and keeps
// it for the whole stage: labels are not brought up to date after erasures,
// and an end point that moves keeps its blob. A pair of points of two blobs
// is not tried at all: nothing is counted, erased or moved for it.
//
// A turn's partners are the other points of its blob, found from the blob's
// member list instead of a walk over the whole list, so a stage costs the sum
// of its blobs' squares. Positions in the point list shift down as points
// leave it; a point keeps the position it had at the stage's start as its
// slot, and its list index is its rank among the slots still in the list.
#include <cstdint>
#include <vector>

#include "EdgeIndex.h"
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::detail {

// The blob of every listed point (x, y): equal numbers for points of one
// blob. A point off the picture or on a cell that is not a region cell is a
// blob of its own.
std::vector<int32_t> BlobsOf(const RegionMask& mask, int32_t width, int32_t height,
                             const std::vector<int32_t>* regionPixels, const std::vector<TFeaturePoint>& points);

class BlobPartners {
public:
    BlobPartners(const RegionMask& mask, int32_t width, int32_t height, const std::vector<int32_t>* regionPixels,
                 const std::vector<TFeaturePoint>& points);

    // The list indices of the points of the blob of the point at list index
    // `index`, the point itself left out, in list order.
    const std::vector<int32_t>& PartnersOf(int32_t index);

    // The point at list index `index` leaves the list.
    void Remove(int32_t index);

private:
    std::vector<int32_t> blobOf_;     // slot -> blob
    std::vector<int32_t> members_;    // slots grouped by blob, each group in slot order
    std::vector<int32_t> groupStart_; // blob -> first entry in members_ (blob + 1 -> past its last)
    std::vector<char> live_;
    LiveSlots slots_;
    std::vector<int32_t> partners_;
};

}  // namespace shapetrace::detail
