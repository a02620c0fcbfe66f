#include "LocalPairing.h"

#include <algorithm>
#include <numeric>

namespace shapetrace::detail {

namespace {

// Union-find over the picture's cells, for the region cells only.
class Components {
public:
    explicit Components(size_t cells) : parent_(cells, -1) {}

    void Add(int32_t cell) { parent_[static_cast<size_t>(cell)] = cell; }
    bool Has(int64_t cell) const { return parent_[static_cast<size_t>(cell)] >= 0; }

    int32_t Find(int32_t cell) {
        int32_t root = cell;
        while (parent_[static_cast<size_t>(root)] != root) root = parent_[static_cast<size_t>(root)];
        while (parent_[static_cast<size_t>(cell)] != root) {
            const int32_t next = parent_[static_cast<size_t>(cell)];
            parent_[static_cast<size_t>(cell)] = root;
            cell = next;
        }
        return root;
    }
    void Join(int32_t a, int32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent_[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int32_t> parent_;
};

}  // namespace

std::vector<int32_t> BlobsOf(const RegionMask& mask, int32_t width, int32_t height,
                             const std::vector<int32_t>* regionPixels, const std::vector<TFeaturePoint>& points) {
    const int64_t cells = int64_t{width} * height;
    Components blobs(static_cast<size_t>(std::max<int64_t>(cells, 0)));
    // Cells in raster order, each joined with its neighbours met before it:
    // left, upper left, above and upper right.
    const auto visit = [&](int64_t index) {
        const auto cell = static_cast<int32_t>(index);
        blobs.Add(cell);
        const int64_t x = index % width, y = index / width;
        const auto join = [&](bool inside, int64_t neighbour) {
            if (inside && blobs.Has(neighbour)) blobs.Join(cell, static_cast<int32_t>(neighbour));
        };
        join(x > 0, index - 1);
        join(x > 0 && y > 0, index - width - 1);
        join(y > 0, index - width);
        join(x + 1 < width && y > 0, index - width + 1);
    };
    if (regionPixels != nullptr) {
        for (const int32_t index : *regionPixels)
            if (index >= 0 && index < cells && mask[static_cast<size_t>(index)] == 0) visit(index);
    } else {
        for (int64_t index = 0; index < cells; ++index)
            if (mask[static_cast<size_t>(index)] == 0) visit(index);
    }

    std::vector<int32_t> labels;
    labels.reserve(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        const TFeaturePoint& p = points[k];
        const bool onPicture = p.X >= 0 && p.X < width && p.Y >= 0 && p.Y < height;
        const int64_t index = int64_t{p.Y} * width + p.X;
        // Blob numbers are cells; a point on no region cell gets a number no
        // cell has.
        labels.push_back(onPicture && blobs.Has(index) ? blobs.Find(static_cast<int32_t>(index))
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
    groupStart_.push_back(static_cast<int32_t>(order.size()));
}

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

void BlobPartners::Remove(int32_t index) {
    const int32_t slot = slots_.SlotAt(index);
    live_[static_cast<size_t>(slot)] = 0;
    slots_.Remove(slot);
}

}  // namespace shapetrace::detail
