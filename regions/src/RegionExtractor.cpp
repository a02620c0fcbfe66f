// The region extractor. It keeps the picture as a table of its distinct
// colours: a pixel's distance from the seed is the distance of its colour,
// and every free pixel of a colour joins a region or none does, so a colour
// is taken as a whole. A region therefore costs one pass over the colours
// near its seed (for a ChannelSum distance) or over all colours (for any
// other distance function), plus the pixels it takes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "shapetrace/BitmapIO.h"
#include "shapetrace/Errors.h"
#include "shapetrace/Regions.h"

namespace shapetrace {

namespace {

// Colours are grouped in cubes of 8 x 8 x 8 red, green and blue values, so
// that a region under ColorDistance only visits the cubes near its seed.
constexpr int32_t kCellShift = 3;
constexpr int32_t kCellsPerAxis = 256 >> kCellShift;
constexpr int32_t kCellCount = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;
constexpr int32_t kLargestColorDistance = 765;

constexpr int32_t Red(TColor c) { return static_cast<int32_t>(c & 0xFFu); }
constexpr int32_t Green(TColor c) { return static_cast<int32_t>((c >> 8) & 0xFFu); }
constexpr int32_t Blue(TColor c) { return static_cast<int32_t>((c >> 16) & 0xFFu); }

constexpr int32_t CellIndex(int32_t cr, int32_t cg, int32_t cb) {
    return (cr * kCellsPerAxis + cg) * kCellsPerAxis + cb;
}
constexpr int32_t CellOf(TColor c) {
    return CellIndex(Red(c) >> kCellShift, Green(c) >> kCellShift, Blue(c) >> kCellShift);
}

// Distance from v to the nearest value of the cell side [lo, lo + 7].
constexpr int32_t SideDistance(int32_t v, int32_t cell) {
    const int32_t lo = cell << kCellShift;
    const int32_t hi = lo + (1 << kCellShift) - 1;
    return v < lo ? lo - v : (v > hi ? v - hi : 0);
}

// One distinct colour of the picture, packed for the per-region pass.
struct TColourEntry {
    uint8_t R = 0, G = 0, B = 0;
    uint8_t Taken = 0;  // its pixels belong to an earlier or the current region
    int32_t Count = 0;  // pixels of this colour
};

// The picture as its distinct colours. Colour ids are ordered by cell and
// then by value, so the colours of one cell, and of a run of cells along the
// blue axis, are one run of ids.
struct TColourTable {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<TColor> Values;        // per colour: the full 32-bit value
    std::vector<TColourEntry> Entries; // per colour
    std::vector<int32_t> PixelStart;   // per colour, plus an end: its run in Pixels
    std::vector<int32_t> Pixels;       // pixel indices by colour, increasing within a colour
    std::vector<int32_t> PixelColour;  // per pixel: its colour id
    std::vector<int32_t> CellStart;    // per cell, plus an end: its run of colour ids
};

// A 32-bit key per colour value whose order groups the colours by cell:
// the cell (the high five bits of each channel), then the top byte, then the
// low three bits of each channel. Distinct values give distinct keys.
constexpr uint32_t SortKey(TColor v) {
    const uint32_t low = ((v & 0x7u) << 6) | (((v >> 8) & 0x7u) << 3) | ((v >> 16) & 0x7u);
    return (static_cast<uint32_t>(CellOf(v)) << 17) | ((v >> 24) << 9) | low;
}

// Pixel indices ordered by the key of their colour, stably (so increasing
// within one colour): a least-significant-digit radix sort, a byte at a time.
std::vector<int32_t> PixelsByColour(const std::vector<uint32_t>& keys) {
    const size_t n = keys.size();
    std::vector<int32_t> order(n), spare(n);
    for (size_t p = 0; p < n; ++p) order[p] = static_cast<int32_t>(p);
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<size_t, 256> start{};
        for (const uint32_t k : keys) ++start[(k >> shift) & 0xFFu];
        // A byte that all keys share leaves the order as it is.
        if (std::find(start.begin(), start.end(), n) != start.end()) continue;
        size_t sum = 0;
        for (auto& s : start) sum += std::exchange(s, sum);
        for (const int32_t p : order) spare[start[(keys[static_cast<size_t>(p)] >> shift) & 0xFFu]++] = p;
        order.swap(spare);
    }
    return order;
}

TColourTable BuildColourTable(const TBitmap& source) {
    TColourTable t;
    t.Width = source.Width();
    t.Height = source.Height();
    const std::vector<TColor>& pixels = source.Pixels();
    const size_t n = pixels.size();
    if (n != static_cast<size_t>(t.Width) * static_cast<size_t>(t.Height)) throw EInvalidGraphic::Bitmap();
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EOutOfMemory();

    std::vector<uint32_t> keys(n);
    for (size_t p = 0; p < n; ++p) keys[p] = SortKey(pixels[p]);
    t.Pixels = PixelsByColour(keys);

    // Runs of equal keys are the colours, numbered in key order.
    t.PixelColour.resize(n);
    t.CellStart.assign(kCellCount + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const auto p = static_cast<size_t>(t.Pixels[i]);
        if (i == 0 || keys[p] != keys[static_cast<size_t>(t.Pixels[i - 1])]) {
            const TColor v = pixels[p];
            t.Values.push_back(v);
            t.Entries.push_back({static_cast<uint8_t>(Red(v)), static_cast<uint8_t>(Green(v)),
                                 static_cast<uint8_t>(Blue(v)), 0, 0});
            t.PixelStart.push_back(static_cast<int32_t>(i));
            ++t.CellStart[static_cast<size_t>(CellOf(v)) + 1];
        }
        ++t.Entries.back().Count;
        t.PixelColour[p] = static_cast<int32_t>(t.Values.size()) - 1;
    }
    t.PixelStart.push_back(static_cast<int32_t>(n));
    for (int32_t c = 0; c < kCellCount; ++c)
        t.CellStart[static_cast<size_t>(c) + 1] += t.CellStart[static_cast<size_t>(c)];
    return t;
}

struct TCandidate {
    int32_t Colour;
    int32_t Distance;
};

}  // namespace

struct TRegionExtractor::TState {
    TColourDistance Distance;
    TColourTable Table;
    int32_t ScanX = 0;
    int32_t ScanY = 0;
    TDistanceHistogram Histogram{};

    TRegionInfo LastRegion;
    std::vector<int32_t> RegionPixels;  // the pixels of the last region, increasing

    std::vector<TCandidate> Candidates;  // free colours that may join the region
};

namespace {

using TExtractorState = TRegionExtractor::TState;

bool Claimed(const TColourTable& t, int32_t x, int32_t y) {
    const size_t p = static_cast<size_t>(y) * static_cast<size_t>(t.Width) + static_cast<size_t>(x);
    return t.Entries[static_cast<size_t>(t.PixelColour[p])].Taken != 0;
}

// Moves the scan position to the first free pixel at or after it in
// row-major order; false when none is left.
bool FindSeed(TExtractorState& s) {
    const int32_t w = s.Table.Width, h = s.Table.Height;
    if (w <= 0 || h <= 0) return false;
    while (s.ScanY < h && Claimed(s.Table, s.ScanX, s.ScanY)) {
        ++s.ScanX;
        if (s.ScanX == w) {
            s.ScanX = 0;
            ++s.ScanY;
        }
    }
    return s.ScanY < h;
}

// Histogram and candidates for ColorDistance. The threshold never reads a
// bin above `radius` and never exceeds it, so the colours farther than that
// from the seed may be left out; those in the cells visited are counted
// anyway, which only touches bins that are never read.
void CountNearColours(TExtractorState& s, TColor seed, int32_t radius) {
    const int32_t sr = Red(seed), sg = Green(seed), sb = Blue(seed);
    const TColourTable& t = s.Table;
    const TColourEntry* entries = t.Entries.data();
    int32_t* bins = s.Histogram.data();
    for (int32_t cr = 0; cr < kCellsPerAxis; ++cr) {
        const int32_t dr = SideDistance(sr, cr);
        if (dr > radius) continue;
        for (int32_t cg = 0; cg < kCellsPerAxis; ++cg) {
            const int32_t dg = SideDistance(sg, cg);
            if (dr + dg > radius) continue;
            const int32_t room = radius - dr - dg;
            const int32_t cbLo = std::max(0, sb - room) >> kCellShift;
            const int32_t cbHi = std::min(255, sb + room) >> kCellShift;
            const int32_t first = t.CellStart[static_cast<size_t>(CellIndex(cr, cg, cbLo))];
            const int32_t last = t.CellStart[static_cast<size_t>(CellIndex(cr, cg, cbHi)) + 1];
            for (int32_t id = first; id < last; ++id) {
                const TColourEntry& e = entries[id];
                const int32_t d = std::abs(e.R - sr) + std::abs(e.G - sg) + std::abs(e.B - sb);
                bins[d] += e.Count;
                if (d <= radius && e.Taken == 0) s.Candidates.push_back({id, d});
            }
        }
    }
}

// Histogram and candidates for any other distance function: every colour.
// A distance outside the histogram's bins is not counted.
void CountAllColours(TExtractorState& s, TDistanceFunc distance, TColor seed) {
    const TColourTable& t = s.Table;
    for (size_t id = 0; id < t.Values.size(); ++id) {
        const int32_t d = distance(seed, t.Values[id]);
        if (d >= 0 && d < kHistogramBins) s.Histogram[static_cast<size_t>(d)] += t.Entries[id].Count;
        if (t.Entries[id].Taken == 0) s.Candidates.push_back({static_cast<int32_t>(id), d});
    }
}

// The colour distance up to which bins are needed and colours may join,
// for ColorDistance and the given limit.
int32_t NearRadius(double limit) {
    const int32_t highest = HighestBinRead(limit);
    if (limit <= highest) return highest;
    // A larger limit (or none, NaN) can itself become the threshold.
    return limit < kLargestColorDistance ? static_cast<int32_t>(limit) : kLargestColorDistance;
}

// Sorts cell indices (0 <= index < cells) into increasing order: a radix
// sort of 11-bit digits for long lists, which takes a few passes over the
// list where a comparison sort takes twenty.
void SortCellIndices(std::vector<int32_t>& indices, int64_t cells) {
    constexpr size_t kShortList = 4096;
    if (indices.size() < kShortList) {
        std::sort(indices.begin(), indices.end());
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr uint32_t kDigits = 1u << kDigitBits;
    std::vector<int32_t> spare(indices.size());
    for (int shift = 0; (cells - 1) >> shift > 0; shift += kDigitBits) {
        std::vector<size_t> start(kDigits + 1, 0);
        for (const int32_t v : indices) ++start[((static_cast<uint32_t>(v) >> shift) & (kDigits - 1)) + 1];
        for (uint32_t d = 0; d < kDigits; ++d) start[d + 1] += start[d];
        for (const int32_t v : indices) spare[start[(static_cast<uint32_t>(v) >> shift) & (kDigits - 1)]++] = v;
        indices.swap(spare);
    }
}

void TakeRegion(TExtractorState& s, double limitPercent, double minDropPercent) {
    TColourTable& t = s.Table;
    const int32_t seedPixel = s.ScanY * t.Width + s.ScanX;
    const TColor seed = t.Values[static_cast<size_t>(t.PixelColour[static_cast<size_t>(seedPixel)])];
    const TDistanceFunc distance = s.Distance.Func;

    const int32_t maxDistance = distance(0x000000, 0xFFFFFF);
    s.Histogram.fill(0);
    s.Candidates.clear();
    if (s.Distance.Kind == DistanceKind::ChannelSum)
        CountNearColours(s, seed, NearRadius(ThresholdLimit(maxDistance, limitPercent)));
    else
        CountAllColours(s, distance, seed);

    const auto pixelCount = static_cast<int32_t>(t.PixelColour.size());
    const double threshold =
        SelectThreshold(s.Histogram, maxDistance, limitPercent, minDropPercent, pixelCount);

    s.RegionPixels.clear();

    // A free colour stays out only when its distance is strictly greater.
    size_t coloursTaken = 0;
    for (const TCandidate& c : s.Candidates) {
        if (static_cast<double>(c.Distance) > threshold) continue;
        const auto id = static_cast<size_t>(c.Colour);
        t.Entries[id].Taken = 1;
        s.RegionPixels.insert(s.RegionPixels.end(), t.Pixels.begin() + t.PixelStart[id],
                              t.Pixels.begin() + t.PixelStart[id + 1]);
        ++coloursTaken;
    }
    if (coloursTaken > 1) SortCellIndices(s.RegionPixels, pixelCount);

    s.LastRegion.SeedX = s.ScanX;
    s.LastRegion.SeedY = s.ScanY;
    s.LastRegion.SeedColor = seed;
    s.LastRegion.Threshold = threshold;
    s.LastRegion.Pixels = static_cast<int64_t>(s.RegionPixels.size());
}

}  // namespace

TRegionExtractor::TRegionExtractor(const TBitmap& picture, TColourDistance distance)
    : state_(std::make_unique<TState>()) {
    state_->Distance = distance;
    try {
        state_->Table = BuildColourTable(picture);
        state_->Candidates.reserve(state_->Table.Values.size());
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

TRegionExtractor::~TRegionExtractor() = default;
TRegionExtractor::TRegionExtractor(TRegionExtractor&&) noexcept = default;
TRegionExtractor& TRegionExtractor::operator=(TRegionExtractor&&) noexcept = default;

void TRegionExtractor::SetDistance(TColourDistance distance) { state_->Distance = distance; }

bool TRegionExtractor::Next(double limitPercent, double minDropPercent) {
    TState& s = *state_;
    if (s.Distance.Func == nullptr || !FindSeed(s)) return false;
    try {
        TakeRegion(s, limitPercent, minDropPercent);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    return true;
}

const TRegionInfo& TRegionExtractor::Region() const { return state_->LastRegion; }
const std::vector<int32_t>& TRegionExtractor::RegionPixels() const { return state_->RegionPixels; }
int32_t TRegionExtractor::Width() const { return state_->Table.Width; }
int32_t TRegionExtractor::Height() const { return state_->Table.Height; }

// --- The iterator ----------------------------------------------------------------

TRegionIterator::TRegionIterator(TBitmapLoader loader) : loader_(std::move(loader)) {}

const TBitmap* TRegionIterator::ExtractNextRegion(TDistanceFunc distanceFunc, const std::string& fileName,
                                                  double limitPercent, double minDropPercent) {
    if (limitPercent == 0.0 && minDropPercent == 0.0) {
        extractor_.reset();
        mask_ = TBitmap{};
        shown_ = std::vector<int32_t>{};
        return nullptr;
    }
    if (distanceFunc != nullptr) distance_ = distanceFunc;
    if (!fileName.empty()) {
        extractor_.reset();
        mask_ = TBitmap{};
        shown_.clear();
        const TBitmap source = loader_ ? loader_(fileName) : LoadBitmapFile(fileName);
        extractor_.emplace(source, TColourDistance{distance_, DistanceKind::Any});
        try {
            mask_ = TBitmap(source.Width(), source.Height());
        } catch (const std::bad_alloc&) {
            extractor_.reset();
            throw EOutOfMemory();
        }
        std::fill(mask_.Pixels().begin(), mask_.Pixels().end(), clBlack);
    }
    if (!extractor_ || distance_ == nullptr) return nullptr;
    extractor_->SetDistance({distance_, DistanceKind::Any});
    if (!extractor_->Next(limitPercent, minDropPercent)) return nullptr;
    std::vector<TColor>& mask = mask_.Pixels();
    for (const int32_t p : shown_) mask[static_cast<size_t>(p)] = clBlack;
    shown_ = extractor_->RegionPixels();
    for (const int32_t p : shown_) mask[static_cast<size_t>(p)] = clWhite;
    return &mask_;
}

TRegionInfo TRegionIterator::LastExtractedRegion() const {
    return extractor_ ? extractor_->Region() : TRegionInfo{};
}

const std::vector<int32_t>& TRegionIterator::LastRegionPixels() const { return shown_; }

int32_t TRegionIterator::Width() const { return extractor_ ? extractor_->Width() : 0; }

int32_t TRegionIterator::Height() const { return extractor_ ? extractor_->Height() : 0; }

}  // namespace shapetrace
