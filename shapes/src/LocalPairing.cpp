/*
 * Groups points by the connected blob of region cells they stand on, so that a point's possible
 * partners are only those of its own blob. The cells are joined in a union-find, each point takes
 * its blob's number as a label, and the list positions are sorted once by label. Later queries and
 * removals use indices into the list as it stands, translated through the live slots, so each
 * removal from the list must be repeated here in the same order. The grouping is not redone after
 * erasures.
 */
#include "LocalPairing.h"

#include <algorithm>
#include <numeric>

#include "MaskScans.h"

namespace shapetrace::detail {

namespace {

// Union-find over the positions of a list.
class Components {
public:
    explicit Components(size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }

    // The second loop points every position on the path straight at the root, which keeps later
    // lookups short.
    int32_t Find(int32_t k) {
        int32_t root = k;
        while (parent_[static_cast<size_t>(root)] != root) root = parent_[static_cast<size_t>(root)];
        while (parent_[static_cast<size_t>(k)] != root) {
            const int32_t next = parent_[static_cast<size_t>(k)];
            parent_[static_cast<size_t>(k)] = root;
            k = next;
        }
        return root;
    }
    void Join(int32_t a, int32_t b) {
        a = Find(a);
        b = Find(b);
        // The smaller root wins, so a blob's number is the position of its first cell in the
        // region list and never negative.
        if (a != b) parent_[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int32_t> parent_;
};

}  // namespace

std::vector<int32_t> BlobsOf(const RegionMask& mask, int32_t width, int32_t height,
                             const std::vector<int32_t>* regionPixels, const std::vector<TFeaturePoint>& points) {
    // The region cells in increasing order.
    std::vector<int32_t> region;
    if (regionPixels != nullptr) region.reserve(regionPixels->size());
    ForEachRegionCell(mask, width, height, regionPixels,
                      [&](int64_t index) { region.push_back(static_cast<int32_t>(index)); });

    // Each cell joined with its neighbours met before it: left, upper left,
    // above and upper right. The cells of the row above are found by a
    // position that only moves forward.
    Components blobs(region.size());
    const auto count = static_cast<int32_t>(region.size());
    int32_t above = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int64_t cell = region[static_cast<size_t>(k)];
        const int64_t x = cell % width;
        if (x > 0 && k > 0 && region[static_cast<size_t>(k) - 1] == cell - 1) blobs.Join(k, k - 1);
        // The range is cut at the picture's sides so that cells do not join across the row ends.
        // With width 10, cell 25 looks at 14 to 16, but cell 29 only at 18 and 19.
        const int64_t first = cell - width - (x > 0 ? 1 : 0), last = cell - width + (x + 1 < width ? 1 : 0);
        while (above < k && region[static_cast<size_t>(above)] < first) ++above;
        // Scans with its own index because the next cell may share these neighbours.
        for (int32_t j = above; j < k && region[static_cast<size_t>(j)] <= last; ++j) blobs.Join(k, j);
    }

    std::vector<int32_t> labels;
    labels.reserve(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        const TFeaturePoint& p = points[k];
        // Checked apart from the index, which can land on another row's cell: with width 10, point
        // (12, 1) gives 22, the cell (2, 2).
        const bool onPicture = p.X >= 0 && p.X < width && p.Y >= 0 && p.Y < height;
        const int64_t index = int64_t{p.Y} * width + p.X;
        const auto at = std::lower_bound(region.begin(), region.end(), index);
        // Blob numbers are positions in the list; a point on no region cell
        // gets a number no position has.
        labels.push_back(onPicture && at != region.end() && *at == index
                             ? blobs.Find(static_cast<int32_t>(at - region.begin()))
                             : static_cast<int32_t>(-1 - static_cast<int64_t>(k)));
    }
    return labels;
}

BlobPartners::BlobPartners(const RegionMask& mask, int32_t width, int32_t height,
                           const std::vector<int32_t>* regionPixels, const std::vector<TFeaturePoint>& points)
    : live_(points.size(), 1), slots_(static_cast<int32_t>(points.size())) {
    const std::vector<int32_t> labels = BlobsOf(mask, width, height, regionPixels, points);
    // Number the blobs 0, 1, ... and group the slots by blob.
    std::vector<int32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability keeps each blob's slots in list order, so partners come out in that order too.
    // Labels {5, -2, 5} give the order {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return labels[static_cast<size_t>(a)] < labels[static_cast<size_t>(b)];
    });
    blobOf_.resize(points.size());
    members_ = order;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || labels[static_cast<size_t>(order[k])] != labels[static_cast<size_t>(order[k - 1])])
            groupStart_.push_back(static_cast<int32_t>(k));
        blobOf_[static_cast<size_t>(order[k])] = static_cast<int32_t>(groupStart_.size()) - 1;
    }
    // The closing entry lets the last blob's end be read like any other's: the labels above give
    // the starts {0, 1, 3}.
    groupStart_.push_back(static_cast<int32_t>(order.size()));
}

// Returns current list indices in increasing order, without the point itself. The result is a
// shared buffer that the next call overwrites.
const std::vector<int32_t>& BlobPartners::PartnersOf(int32_t index) {
    const int32_t self = slots_.SlotAt(index);
    const int32_t blob = blobOf_[static_cast<size_t>(self)];
    partners_.clear();
    for (int32_t k = groupStart_[static_cast<size_t>(blob)]; k < groupStart_[static_cast<size_t>(blob) + 1]; ++k) {
        const int32_t slot = members_[static_cast<size_t>(k)];
        if (slot != self && live_[static_cast<size_t>(slot)]) partners_.push_back(slots_.RankOf(slot));
    }
    return partners_;
}

// The index must be turned into a slot before the slot is taken out, since later entries then move
// down by one. The group keeps its dead slot, which the live flag hides.
void BlobPartners::Remove(int32_t index) {
    const int32_t slot = slots_.SlotAt(index);
    live_[static_cast<size_t>(slot)] = 0;
    slots_.Remove(slot);
}

}  // namespace shapetrace::detail
