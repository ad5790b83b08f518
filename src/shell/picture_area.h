#pragma once
// Where the image editor lays out its picture while it is open: the editor page over the
// left half of the content view, the picture background frame inside that half, and the
// picture fitted into a frame with its aspect kept. Rectangles are in the content view's
// coordinates, origin at the bottom left and y upwards, as the editor's canvas counts them.

#include <string>

#include "common/mac_globe.h"
#include "relief_editor/canvas_geometry.h"

namespace picture_area {

// The background frame's vertical factor when a picture is opened, and when the editor
// swaps in a reversed picture (which sits a little higher and taller).
inline constexpr double kOpenHeightFactor = 0.949;
inline constexpr double kChangeHeightFactor = 0.9605;

// The main page's top bar (its "#bar" in main.css, 44 pixels and a 1 pixel border): the
// editor page lies below it, so that the main page's own bar stays visible and usable while
// the editor is open.
inline constexpr double kMainPageBarHeight = 45;

// The editor page: origin (0, 0), half the content view's width, its height below the main
// page's bar.
CGRect ImagePageFrame(double contentWidth, double contentHeight);
// The picture background frame inside the editor page's frame.
CGRect BackgroundFrame(const CGRect& pageFrame, double heightFactor);
// The picture of the given size fitted into `frame`, centred. The scale and the origin are
// rounded to single precision and a negative origin is raised to 0; a picture of no size
// (an unreadable file) gives an empty rectangle at the frame's origin.
CGRect AspectFit(const CGRect& frame, CGSize picture);
// The colour of a colour theme ("color-default", "color-one", anything else a light grey).
RGBAColor ThemeColour(const std::string& theme);

// A rectangle of a view `height` high turned into top-left coordinates (y downwards), as
// the toolkit places it.
CGRect Flipped(const CGRect& rect, double height);

}  // namespace picture_area
