#pragma once
// The analysis forms intermediate results in 80-bit extended precision and
// stores them as 32-bit floats or doubles exactly where the algorithms say.
// `long double` must therefore be the x87 extended type with a 64-bit mantissa.
#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "shapetrace needs long double to be 80-bit extended precision (x86-64 g++)");
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "shapetrace needs IEEE 754 float and double");

namespace shapetrace {
using extended = long double;
}  // namespace shapetrace
