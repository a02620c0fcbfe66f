#pragma once
// The window's run: what TForm1 keeps of the analysis under way.
#include <cstdint>
#include <optional>
#include <string>

#include "Unit1.h"
#include "shapetrace/Shapetrace.h"
#include "shapetrace/frontend/BackgroundRun.h"

// One analysis and what its outcome needs: the picture's size and the
// choices it ran with.
struct TForm1::TRun {
    int Serial = 0;
    std::string FileName;
    int32_t Width = 0, Height = 0;
    shapetrace::TParams Choices;
    std::optional<shapetrace::frontend::TBackgroundRun> Run;  // last: stopped and joined first
};
