#pragma once
// Small views that other parts of the window place on screen, as state and drawing
// instructions apart from the toolkit: the editor's text field border, the colour view
// behind the editor's picture, the picture background view that tracks the pointer, and the
// share window's factory. The toolkit side draws what these describe.

#include <memory>
#include <optional>
#include <vector>

#include "platform/cursor.h"

struct ViewColour {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const ViewColour&) const = default;
};

struct ViewRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool Contains(double px, double py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool operator==(const ViewRect&) const = default;
};

// One dashed stroke of a rectangle's outline.
struct DashedStroke {
    ViewRect rect;
    ViewColour colour;
    double lineWidth = 2;
    std::vector<double> dashes;
    double phase = 0;
};

class HRTextView {
public:
    HRTextView();
    // The border: the border colour and white, 4-point dashes offset by one dash, 2 wide
    // (the rectangle argument of the drawing call is not used).
    std::vector<DashedStroke> drawBorderColor(const ViewColour& colour, double width, double height) const;
    ViewColour insertionPointColor() const { return {1, 0, 0, 1}; }
    bool acceptsFirstResponder() const { return true; }

    ViewColour m_borderColor;
};

class TRColorView {
public:
    // The fill colour of a draw; a view without a colour keeps dark grey from then on.
    ViewColour drawRect();
    std::optional<ViewColour> m_background;
};

// Tracks whether the pointer is over the editor's drawing area and sets the cursor the
// drawing canvas asks for.
class HGDrawBGView {
public:
    explicit HGDrawBGView(ViewRect frame) : m_frame(frame) {}
    void setFrame(ViewRect frame) { m_frame = frame; }
    // Each draw replaces the one tracking area by one over the current frame.
    void drawRect();
    void mouseEntered() { mouseMoveDrawView = true; }
    void mouseExited();
    void mouseMoved(double x, double y) { mouseMoveDrawView = m_frame.Contains(x, y); }
    void mouseDragged(double x, double y);
    // None: only the cursor rectangles are reset.
    void changMouseCursor(std::optional<platform::CursorKind> cursor);

    bool mouseMoveDrawView = false;
    bool uMouseMoveDrawView = false;
    std::optional<ViewRect> trackingArea;
    int trackingAreaCount() const { return trackingArea ? 1 : 0; }

private:
    ViewRect m_frame;
};

class TRShareWindow {
public:
    // A new window each call: 800 x 600 at the origin, title bar and close button only.
    static std::unique_ptr<TRShareWindow> defaultShareWindow();
    ViewRect contentRect;
    bool closable = true;
    bool resizable = false;
};
