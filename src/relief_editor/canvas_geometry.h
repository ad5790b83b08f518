#pragma once
// Points, sizes and rectangles of the editor's overlay views: view units as doubles, origin
// at the bottom-left corner of a view, x to the right and y upwards (the pictures and masks
// below count rows from the top). A rectangle's size may be negative: it then extends left
// or down from its origin.

#include <algorithm>
#include <cmath>

struct CGPoint {
    double x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    bool isEmpty() const { return !(std::fabs(size.width) > 0) || !(std::fabs(size.height) > 0); }
    // Half-open like the platform's point test: the left and bottom edges are inside.
    bool contains(CGPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    CGRect insetBy(double dx, double dy) const {
        return {{origin.x + dx, origin.y + dy}, {size.width - 2 * dx, size.height - 2 * dy}};
    }
};

// The largest rectangle of the picture's aspect inside `bounds`, centred in it; an empty
// picture gives an empty rectangle at the centre.
CGRect AspectFitRect(CGSize picture, const CGRect& bounds);
