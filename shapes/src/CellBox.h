#pragma once
// A box of cells: the columns X0..X1 and the rows Y0..Y1 of a picture, both
// ends included. Empty when X0 > X1 or Y0 > Y1. A box may reach beyond the
// picture; what its columns there address is for its reader to say (see
// CountedMask.h).
#include <cstdint>

namespace shapetrace::detail {

struct Box {
    int64_t X0, X1, Y0, Y1;
    int64_t Columns() const { return X1 - X0 + 1; }
    int64_t Rows() const { return Y1 - Y0 + 1; }
};

}  // namespace shapetrace::detail
