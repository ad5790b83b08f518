#pragma once
// Cairo strokes and fills of the editor's overlay views, in the view's own coordinates
// (the caller has set up the context's transform).

#include "common/mac_globe.h"
#include "relief_editor/canvas_geometry.h"

#include <cairo.h>

#include <vector>

namespace overlay_drawing {

void SetColor(cairo_t* c, const RGBAColor& color);
// Moves to the first point and draws a line to every point, the first included; `close`
// joins the last point back to the first. Nothing for no points.
void StrokePolyline(cairo_t* c, const std::vector<CGPoint>& points, double width, const RGBAColor& color,
                    bool close);
void FillPolygon(cairo_t* c, const std::vector<CGPoint>& points, const RGBAColor& color);
// The rectangle at `origin` with a size that may be negative.
void DrawRectangle(cairo_t* c, CGPoint origin, CGSize size, double width, const RGBAColor& color, bool fill);
void DrawEllipseInRect(cairo_t* c, CGPoint origin, CGSize size, double width, const RGBAColor& color,
                       bool fill);
// A full circle centred on `first` with half the smaller side of the first-last rectangle
// as radius (the sides taken in single precision).
void DrawCircle(cairo_t* c, CGPoint first, CGPoint last, double width, const RGBAColor& color);

}  // namespace overlay_drawing
