#pragma once
// The colour each primitive solid is made in, by primitive type (0 none, 1 cube ... 12
// text). Colour words hold red in the lowest byte, then green, blue and alpha.

#include <array>
#include <cstdint>

extern const std::array<std::uint32_t, 13> model_default_colors;
