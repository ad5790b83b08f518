/*
 * Works out what small views are to draw and which cursor shows; the mouse handlers settle whether
 * the pointer is inside the frame, and later cursor requests depend on that flag.
 */
#include "shell/custom_views.h"

HRTextView::HRTextView() : m_borderColor{0, 0, 0, 1} {}

std::vector<DashedStroke> HRTextView::drawBorderColor(const ViewColour& colour, double width,
                                                      double height) const {
    const ViewRect rect{0, 0, width, height};
    // Phase 4 against 0 moves the colour one dash along, into the gaps of the white stroke.
    return {DashedStroke{rect, colour, 2, {4, 4, 4}, 4}, DashedStroke{rect, {1, 1, 1, 1}, 2, {4, 4, 4}, 0}};
}

ViewColour TRColorView::drawRect() {
    if (!m_background) m_background = ViewColour{0.25, 0.25, 0.25, 1};
    return *m_background;
}

void HGDrawBGView::drawRect() {
    trackingArea = m_frame;
}

void HGDrawBGView::mouseExited() {
    mouseMoveDrawView = false;
    // Set directly, since changMouseCursor ignores requests once the flag is false.
    platform::SetContentViewCursor(platform::CursorKind::kArrow);
}

void HGDrawBGView::mouseDragged(double x, double y) {
    mouseMoveDrawView = m_frame.Contains(x, y);
    if (!mouseMoveDrawView) changMouseCursor(std::nullopt);
}

void HGDrawBGView::changMouseCursor(std::optional<platform::CursorKind> cursor) {
    if (mouseMoveDrawView && cursor) platform::SetContentViewCursor(*cursor);
}

std::unique_ptr<TRShareWindow> TRShareWindow::defaultShareWindow() {
    auto window = std::make_unique<TRShareWindow>();
    window->contentRect = {0, 0, 800, 600};
    return window;
}
