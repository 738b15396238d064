// The run-time module: the program's faults and its guarded arithmetic.
//
// Every integer operation of the program is checked: a result that does not fit in 32 signed
// bits raises EIntOverflow ("Integer overflow"), and every index or subrange conversion out of
// its bounds raises ERangeError ("Range check error"). A fault ends the handler in which it
// occurs; the application shows its message and the message loop goes on.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rtl {

// Base of every fault the program reports; Message is the text the user sees.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};

class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseRange();

inline std::int32_t Add(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

inline std::int32_t Sub(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

inline std::int32_t Mul(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

// Integer quotient truncated toward zero. INT32_MIN / -1 does not fit and overflows.
inline std::int32_t Div(std::int32_t a, std::int32_t b) {
  if (b == 0) throw EDivByZero();
  if (a == INT32_MIN && b == -1) RaiseOverflow();
  return a / b;
}

inline std::int32_t Neg(std::int32_t a) { return Sub(0, a); }

// Saturating forms, for screen geometry where a coordinate past the last one is as good as the
// last one: drawing and hit testing must neither fail nor overflow.
inline std::int32_t SatAdd(std::int32_t a, std::int32_t b) {
  std::int64_t r = std::int64_t{a} + b;
  return static_cast<std::int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}
inline std::int32_t SatSub(std::int32_t a, std::int32_t b) {
  std::int64_t r = std::int64_t{a} - b;
  return static_cast<std::int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}

// Subrange conversion: v must lie in [lo, hi].
inline std::int64_t InRange(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo || v > hi) RaiseRange();
  return v;
}

template <class T>
T Narrow(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<T>(InRange(v, lo, hi));
}

// Reads a 32-bit signed whole number: an optional sign, then decimal digits, or "$" and
// hexadecimal digits; nothing else, nothing after. False when the text is no such number or the
// number does not fit.
bool TryStrToInt(std::string_view text, std::int32_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);

// Whether two texts are the same but for the case of A to Z, as the profile API compares section
// and key names; every other byte, those from 0x80 up too, must be equal.
constexpr bool SameText(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// A fixed array indexed from Lo to Hi, every index checked.
template <class T, int Lo, int Hi>
class Array {
  static_assert(Hi >= Lo);

 public:
  static constexpr int Low = Lo;
  static constexpr int High = Hi;
  static constexpr int Count = Hi - Lo + 1;

  constexpr Array() = default;
  constexpr explicit Array(const std::array<T, Count>& items) : items_(items) {}

  constexpr T& operator[](int i) { return items_[Slot(i)]; }
  constexpr const T& operator[](int i) const { return items_[Slot(i)]; }

  constexpr auto begin() { return items_.begin(); }
  constexpr auto end() { return items_.end(); }
  constexpr auto begin() const { return items_.begin(); }
  constexpr auto end() const { return items_.end(); }

 private:
  static constexpr std::size_t Slot(int i) {
    if (i < Lo || i > Hi) RaiseRange();
    return static_cast<std::size_t>(i - Lo);
  }
  std::array<T, Count> items_{};
};

// A fixed two-dimensional array, both indices counted from 1 and checked.
template <class T, int Rows, int Cols>
class Grid {
 public:
  static constexpr int RowCount = Rows;
  static constexpr int ColCount = Cols;

  T& operator()(int row, int col) { return rows_[row][col]; }
  const T& operator()(int row, int col) const { return rows_[row][col]; }

 private:
  Array<Array<T, 1, Cols>, 1, Rows> rows_{};
};

}  // namespace rtl
