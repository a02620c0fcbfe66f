#pragma once
// The reference run over one picture, made only of the straightforward
// version of every routine:
// the full-picture extractor, the mask bitmap read back pixel by pixel,
// full-picture scans, plain pair searches and plain list walks. The
// optimised run must give exactly its result; the benchmarks time it too.
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Bitmap.h"
#include "shapetrace/Regions.h"

namespace shapetrace::reference {

struct ReferenceOutcome {
    std::vector<TRegionInfo> Regions;
    TAnalysisContext Ctx;
};

ReferenceOutcome RunReference(const TBitmap& picture, TPairingMode pairing = TPairingMode::All);

}  // namespace shapetrace::reference
