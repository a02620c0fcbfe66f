#pragma once
// Readable segment lists in test failure messages.
#include <ostream>

#include "shapetrace/List.h"
#include "shapetrace/Records.h"

namespace shapetrace {

inline void PrintTo(const TSegment& s, std::ostream* os) {
    *os << "(" << s.X1 << "," << s.Y1 << ")-(" << s.X2 << "," << s.Y2 << ")";
}

}  // namespace shapetrace
