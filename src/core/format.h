#pragma once
// Numbers shown to the player: decimal, padded on the left with 0 to a minimum width; longer
// numbers are shown whole.
#include <cstdint>
#include <string>

namespace sv {

inline std::string padded(int64_t value, int width) {
  bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  int pad = width - static_cast<int>(digits.size()) - (negative ? 1 : 0);
  std::string out = negative ? "-" : "";
  if (pad > 0) out.append(static_cast<size_t>(pad), '0');
  return out + digits;
}

}  // namespace sv
