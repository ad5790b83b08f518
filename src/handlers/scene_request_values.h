#pragma once
// The number texts of the scene requests: strict decimals, colour texts ("255,0,0") and the
// four values of an absolute size ("20,30,40,4"), each value after a one-character separator.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "handlers/page_params.h"  // PageDoubleStrict

// The colour word (red in the lowest byte, alpha 0xFF) of three integers 0 to 255; none when
// one is missing or out of range.
std::optional<std::uint32_t> ParseColourText(const std::string& text);
// Target sizes x, y, z (strict decimals) and the mode (a strict integer); none when one is
// missing.
struct AbsoluteSize {
    double x = 0, y = 0, z = 0;
    int mode = 0;
};
std::optional<AbsoluteSize> ParseAbsoluteSize(const std::string& text);
