/*
 * Each shape function starts a new path, builds its outline and hands it to Finish, which sets the
 * colour and then fills or strokes. Both cairo calls clear the path they use, so nothing is left
 * for the next shape. Line width and source colour do stay set in the caller's context.
 */
#include "relief_editor/overlay_drawing.h"

#include <algorithm>
#include <cmath>

namespace overlay_drawing {

void SetColor(cairo_t* c, const RGBAColor& color) {
    cairo_set_source_rgba(c, color.red, color.green, color.blue, color.alpha);
}

namespace {

void Finish(cairo_t* c, double width, const RGBAColor& color, bool fill) {
    SetColor(c, color);
    if (fill) {
        cairo_fill(c);
    } else {
        cairo_set_line_width(c, width);
        cairo_stroke(c);
    }
}

}  // namespace

void StrokePolyline(cairo_t* c, const std::vector<CGPoint>& points, double width, const RGBAColor& color,
                    bool close) {
    if (points.empty()) return;
    cairo_new_path(c);
    cairo_move_to(c, points.front().x, points.front().y);
    for (const CGPoint& p : points) cairo_line_to(c, p.x, p.y);
    if (close) cairo_close_path(c);
    Finish(c, width, color, false);
}

void FillPolygon(cairo_t* c, const std::vector<CGPoint>& points, const RGBAColor& color) {
    if (points.empty()) return;
    cairo_new_path(c);
    cairo_move_to(c, points.front().x, points.front().y);
    for (const CGPoint& p : points) cairo_line_to(c, p.x, p.y);
    cairo_close_path(c);
    Finish(c, 0, color, true);
}

void DrawRectangle(cairo_t* c, CGPoint origin, CGSize size, double width, const RGBAColor& color, bool fill) {
    cairo_new_path(c);
    cairo_rectangle(c, origin.x, origin.y, size.width, size.height);
    Finish(c, width, color, fill);
}

void DrawEllipseInRect(cairo_t* c, CGPoint origin, CGSize size, double width, const RGBAColor& color,
                       bool fill) {
    const double rx = std::fabs(size.width) / 2, ry = std::fabs(size.height) / 2;
    // A zero scale factor would put the cairo context into an error state, and later drawing on it
    // would do nothing.
    if (rx <= 0 || ry <= 0) return;
    cairo_new_path(c);
    cairo_save(c);
    cairo_translate(c, origin.x + size.width / 2, origin.y + size.height / 2);
    cairo_scale(c, rx, ry);
    cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore, but the scaling does not, so the pen keeps an even width
    // instead of being stretched with the ellipse.
    cairo_restore(c);
    Finish(c, width, color, fill);
}

void DrawCircle(cairo_t* c, CGPoint first, CGPoint last, double width, const RGBAColor& color) {
    const float dx = std::fabs(static_cast<float>(last.x - first.x));
    const float dy = std::fabs(static_cast<float>(last.y - first.y));
    // From (10, 10) to (40, 30) the sides are 30 and 20, so the radius is 10.
    const double radius = std::min(dx, dy) / 2.0;
    cairo_new_path(c);
    cairo_arc(c, first.x, first.y, radius, 0, 2 * M_PI);
    Finish(c, width, color, false);
}

}  // namespace overlay_drawing
