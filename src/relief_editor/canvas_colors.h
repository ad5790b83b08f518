#pragma once
// The nine named pen colours of the editor's overlay views and the codes the editor page
// passes around for them (301 white to 309 purple). The views store exactly these colours,
// so the mask tables below recognise every pen by its component values.

#include "common/mac_globe.h"

#include <opencv2/core.hpp>

#include <string>

namespace canvas_colors {
inline constexpr RGBAColor kWhite{1, 1, 1, 1};
inline constexpr RGBAColor kBlack{0, 0, 0, 1};
inline constexpr RGBAColor kRed{1, 0, 0, 1};
inline constexpr RGBAColor kBlue{0, 0, 1, 1};
inline constexpr RGBAColor kGreen{0, 1, 0, 1};
inline constexpr RGBAColor kYellow{1, 1, 0, 1};
inline constexpr RGBAColor kCyan{0, 1, 1, 1};
inline constexpr RGBAColor kOrange{1, 0.5, 0, 1};
inline constexpr RGBAColor kPurple{0.5, 0, 0.5, 1};
}  // namespace canvas_colors

// The first of "white", "red", "blue", "green", "yellow", "cyan", "orange", "purple",
// "black" that the name contains gives its code; none gives 303 (red).
int ColorCodeFromName(const std::string& name);
// 302 to 309 their colours, 301 and every other code above 300 white; 300 or less keeps
// `current`.
RGBAColor PenColorForCode(int code, const RGBAColor& current);
// The drawing canvas's mask values, blue, green, red, 0 (white is 240 so that it differs
// from the white background of the draw mask); any other colour 0, 0, 0, 0.
cv::Scalar CanvasMaskScalar(const RGBAColor& color);
// The overlay views' colour scalars, in the mask's own channel order; any other colour
// 0, 0, 0, 0.
cv::Scalar OverlayMaskScalar(const RGBAColor& color);
