#pragma once
// Integer arithmetic as the program expects it: rounding to nearest with ties to even, and range
// and overflow checks that raise ERangeError instead of wrapping.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vx {

class ERangeError : public std::range_error {
 public:
  explicit ERangeError(const std::string& what = "Range check error") : std::range_error(what) {}
};

// Rounds to the nearest integer, ties to the even neighbour (Round(2.5) = 2, Round(-27.5) = -28).
// A value outside the Int64 range or NaN raises ERangeError.
inline std::int64_t Round(double x) {
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) throw ERangeError("Round: value out of range");
  // nearbyint honours the current rounding mode, which is round-to-nearest-even unless changed.
  const double r = std::nearbyint(x);
  const double diff = r - x;
  if (diff == 0.5 || diff == -0.5) {
    // Guard against a changed rounding mode: choose the even neighbour explicitly.
    const double lo = std::floor(x), hi = lo + 1.0;
    return static_cast<std::int64_t>(std::fmod(lo, 2.0) == 0.0 ? lo : hi);
  }
  return static_cast<std::int64_t>(r);
}

// Round to a 32-bit integer; a result outside Int32 raises ERangeError.
inline std::int32_t Round32(double x) {
  const std::int64_t r = Round(x);
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
    throw ERangeError("Round: value out of Int32 range");
  return static_cast<std::int32_t>(r);
}

// Delphi Trunc: towards zero, checked.
inline std::int64_t Trunc(double x) {
  if (!(x > -9223372036854775809.0 && x < 9223372036854775808.0)) throw ERangeError("Trunc: value out of range");
  return static_cast<std::int64_t>(x);
}

template <class T>
T CheckedAdd(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T r;
  if (__builtin_add_overflow(a, b, &r)) throw ERangeError("Integer overflow");
  return r;
}

template <class T>
T CheckedSub(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T r;
  if (__builtin_sub_overflow(a, b, &r)) throw ERangeError("Integer overflow");
  return r;
}

template <class T>
T CheckedMul(T a, T b) {
  static_assert(std::is_integral_v<T>);
  T r;
  if (__builtin_mul_overflow(a, b, &r)) throw ERangeError("Integer overflow");
  return r;
}

// Converts between integer types, raising ERangeError when the value does not fit.
template <class To, class From>
To CheckedCast(From v) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  To r;
  if (__builtin_add_overflow(v, From{0}, &r)) throw ERangeError("Integer value out of range");
  return r;
}

// Raises ERangeError unless 0 <= index < size.
template <class I, class S>
inline void CheckIndex(I index, S size) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(size))
    throw ERangeError("Index out of bounds");
}

}  // namespace vx
