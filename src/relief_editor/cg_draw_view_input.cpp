// The canvas's pointer, key and text-entry handling and the zoom of picture and elements.
#include "relief_editor/canvas_font.h"
#include "relief_editor/cg_draw_view.h"

#include <cmath>

namespace {

// Width of the band around an open text entry in which a press still grabs it, in canvas units.
constexpr double kGrabMargin = 10;
constexpr double kPanThreshold = 2;
constexpr double kNewEntryWidth = 100;
// The two steps are not exact inverses: one out and one in leaves 0.9996 of the size.
// click_imageViewLock is what restores the initial size exactly.
constexpr double kZoomOutStep = 0.98;
constexpr double kZoomInStep = 1.02;
constexpr int kEscapeKey = 53;

// Scales about the canvas origin at the bottom left. Because the canvas itself grows by the same
// factor, a scaled point stays over the same spot of the picture.
CGPoint Scaled(CGPoint p, double z) {
    return {p.x * z, p.y * z};
}

}  // namespace

// The canvas lies in the picture view, which lies in the background view, so all three origins are
// taken off. With origins (100, 50), (20, 10) and (5, 0), window point (200, 100) becomes (75,
// 40).
CGPoint CGDrawView::canvasPoint(CGPoint w) const {
    const CGRect& bg = m_host.bgImageViewFrame;
    const CGRect& image = m_host.imageViewFrame;
    return {w.x - bg.origin.x - image.origin.x - frame.origin.x,
            w.y - bg.origin.y - image.origin.y - frame.origin.y};
}

bool CGDrawView::inDrawingRegion(CGPoint w) const {
    const double W = m_host.imageWebViewSize.width, H = m_host.imageWebViewSize.height;
    // The region is a fixed share of the web view. For 1000 by 700 it spans x 160 to 954 and y
    // from about 228.5 to 651.7.
    const CGRect region{{0.16 * W, 0.344 * 0.949 * H}, {0.794 * W, 0.637 * 0.949 * H}};
    return region.contains(w);
}

// Discards the entry without recording its text. The drag flag goes with it, so a later drag
// cannot move a newly opened entry by accident.
void CGDrawView::removeTextView() {
    textView.reset();
    leftMouseDown = false;
}

void CGDrawView::mouseDown(const CanvasPointerEvent& event) {
    const CGPoint p = canvasPoint(event.locationInWindow);
    if (textView) {
        // The negative inset enlarges the frame: an entry from x 50 to 150 can be grabbed from 40
        // to 160.
        if (textView->frame.insetBy(-kGrabMargin, -kGrabMargin).contains(p)) {
            leftMouseDown = true;
            moveLastPoint = p;
        } else {
            // A press elsewhere closes the entry. If the text tool is still chosen, the release of
            // this same click then finds no entry and opens a new one at that place.
            saveText();
        }
        return;
    }
    cursorUpdate(event);
    if (isMove) touchBegin = p;
}

void CGDrawView::mouseDragged(const CanvasPointerEvent& event) {
    // Leaving the region gives up focus and cursor but keeps the collected points, so a stroke
    // resumes when the pointer returns with the button down.
    if (!inDrawingRegion(event.locationInWindow)) {
        firstResponder = false;
        cursorRect.reset();
        return;
    }
    if (!m_host.mouseMoveDrawView) return;
    const CGPoint p = canvasPoint(event.locationInWindow);
    if (leftMouseDown && textView) {
        textView->frame.origin.x += p.x - moveLastPoint.x;
        textView->frame.origin.y += p.y - moveLastPoint.y;
        // textViewDidChangeSelection rebuilds the frame from this value; if it were not updated
        // here, the next keystroke would throw the entry back to its old height.
        textViewFrameY = static_cast<float>(textView->frame.origin.y);
        moveLastPoint = p;
        m_host.changMouseCursor(CanvasCursor::Crosshair);
        return;
    }
    if (!isMove) {
        // Positions off the canvas are dropped, not clamped. As mouseDown adds no point either, a
        // click without a drag leaves the list empty.
        if (bounds().contains(p)) {
            points.push_back(p);
            redraw();
        }
        return;
    }
    cursorRect.reset();
    m_host.changMouseCursor(CanvasCursor::OpenHand);
    if (!bounds().contains(p)) return;
    const float dx = static_cast<float>(p.x - touchBegin.x), dy = static_cast<float>(p.y - touchBegin.y);
    // touchBegin needs no update after a pan, because canvasPoint subtracts the moved picture
    // origin. Begun at x 50, a pointer at 55 moves the picture by 5, and the same pointer position
    // then reads 50 again. Moves of up to 2 units add up until they pass the threshold.
    if (std::fabs(dx) > kPanThreshold || std::fabs(dy) > kPanThreshold) {
        m_host.imageViewFrame.origin.x += dx;
        m_host.imageViewFrame.origin.y += dy;
    }
}

void CGDrawView::mouseUp(const CanvasPointerEvent& event) {
    redraw();
    const CGPoint p = canvasPoint(event.locationInWindow);
    // Ends a drag of the entry. Returning here keeps the text tool from replacing the open entry
    // with a new one below.
    if (textView && event.clickCount == 1) {
        leftMouseDown = false;
        moveLastPoint = {};
        return;
    }
    if (isMove) {
        touchBegin = p;
    } else if (Dr_drawType != 206) {
        // The step count rises only when an element was really recorded, while the points are
        // cleared either way so that the next drag starts empty.
        if (saveDrawModeWithPoints(points)) ++m_pageStep;
        points.clear();
        redraw();
    }
    if (Dr_drawType == 206 && event.clickCount == 1 && !isMove) createTextViewWithStartPoint(p);
}

void CGDrawView::mouseMoved(const CanvasPointerEvent& event) {
    if (!inDrawingRegion(event.locationInWindow)) {
        firstResponder = false;
        cursorRect.reset();
        return;
    }
    if (!m_host.mouseMoveDrawView) return;
    const CGPoint p = canvasPoint(event.locationInWindow);
    // Stays empty for tools without a branch below, such as 205 and 207, and the shown cursor is
    // then left alone.
    std::optional<CanvasCursor> cursor;
    if (isMove) {
        cursor = CanvasCursor::OpenHand;
    } else if (Dr_drawType == 0) {
        cursor = CanvasCursor::Arrow;
    } else if (Dr_drawType == 206) {
        // True only in the band around the entry, where a press moves it; inside the frame the
        // text cursor is kept.
        const bool nearEntry = textView && textView->frame.insetBy(-kGrabMargin, -kGrabMargin).contains(p) &&
                               !textView->frame.contains(p);
        cursor = nearEntry ? CanvasCursor::Crosshair : CanvasCursor::IBeam;
    } else if (Dr_drawType >= 402 && Dr_drawType <= 407) {
        cursor = CanvasCursor::Crosshair;
    } else if ((Dr_drawType >= 201 && Dr_drawType <= 204) || Dr_drawType == 401 || Dr_drawType == 408) {
        cursor = CanvasCursor::PointingHand;
    }
    if (cursor) m_host.changMouseCursor(*cursor);
}

void CGDrawView::cursorUpdate(const CanvasPointerEvent& event) {
    if (m_host.bgImageViewFrame.contains(event.locationInWindow)) {
        cursorRect = changMouseCursor();
    } else {
        cursorRect.reset();
        m_host.changMouseCursor(CanvasCursor::Current);
    }
}

// Picks the cursor for the current mode without setting it, unlike the host method of the same
// name. Move mode is tested first because it overrides whichever tool is still selected.
CanvasCursor CGDrawView::changMouseCursor() const {
    if (isMove) return CanvasCursor::OpenHand;
    if (Dr_drawType == 401 || Dr_drawType == 408) return CanvasCursor::PointingHand;
    if (Dr_drawType >= 402 && Dr_drawType <= 407) return CanvasCursor::Crosshair;
    if (Dr_drawType == 206 && textView) return CanvasCursor::Current;
    if (Dr_drawType == 0) return CanvasCursor::Arrow;
    return CanvasCursor::PointingHand;
}

void CGDrawView::keyUp(int keyCode) {
    if (keyCode == kEscapeKey) removeTextView();
}

void CGDrawView::scrollWheel(double deltaY) {
    if (!isMove) return;
    // One event gives one zoom step however large the delta is, and deltas from -1 to 1 are
    // ignored.
    if (deltaY < -1)
        click_zoomOutImageView();
    else if (deltaY > 1)
        click_zoomInImageView();
}

// Replaces an open entry without recording it. The frame starts one font size below the clicked
// point. For size 20, descender -4 and a click at y 300, it runs from 280 to 304.
void CGDrawView::createTextViewWithStartPoint(CGPoint p) {
    removeTextView();
    const double size = Dr_penSize;
    // Without a usable font the entry still opens, with a descender of 0 and hasFont false.
    const auto font = fontName ? CanvasFont::fromTable(*fontName, size) : nullptr;
    const double descender = font ? font->descender() : 0;
    HRTextView entry;
    entry.frame = {{p.x, p.y - size}, {kNewEntryWidth, size - descender}};
    entry.minSize = {kNewEntryWidth, size};
    entry.maxSize = {1000, size - descender};
    entry.textColor = textFileTitleColor;
    entry.fontSize = size;
    entry.hasFont = font != nullptr;
    textView = entry;
    firstResponder = true;
    textViewFrameY = static_cast<float>(p.y - size);
}

void CGDrawView::textViewDidChangeSelection() {
    if (!textView) return;
    const auto font = fontName ? CanvasFont::fromTable(*fontName, textView->fontSize) : nullptr;
    double width = 0;
    if (font) {
        std::string letters;
        size_t spaces = 0;
        for (const char c : textView->text) {
            if (c == ' ')
                ++spaces;
            else
                letters.push_back(c);
        }
        // Spaces are measured apart from the other characters: two spaces of width 5 and letters
        // of width 40 give 50.
        width = spaces == 0 ? font->textWidth(textView->text)
                            : static_cast<double>(spaces) * font->textWidth(" ") + font->textWidth(letters);
    }
    const double pointSize = font ? font->pointSize() : 0;
    // One point size of room is added after the text, but the entry never gets narrower than 100.
    // At point size 24, a text of 70 keeps 100 and a text of 90 gets 114.
    const double newWidth = width + pointSize > kNewEntryWidth ? width + pointSize : kNewEntryWidth;
    textView->frame = {{textView->frame.origin.x, textViewFrameY}, {newWidth, textView->frame.size.height}};
}

bool CGDrawView::textViewShouldChangeTextInRange(size_t location, size_t length,
                                                 const std::string& replacement) {
    if (!textView) return false;
    // Return closes the entry, so the newline must be refused: there is no longer a text to insert
    // it into.
    if (replacement == "\n") {
        commitTextEntry();
        return false;
    }
    std::string& text = textView->text;
    // Clamping the location first keeps the subtraction in the next step from wrapping round and
    // std::string::replace from throwing. A location past the end appends.
    location = std::min(location, text.size());
    text.replace(location, std::min(length, text.size() - location), replacement);
    textViewDidChangeSelection();
    return true;
}

// The entry is dropped last, since the recording call is handed only the points and no text.
void CGDrawView::commitTextEntry() {
    if (saveDrawModeWithPoints(points)) ++m_pageStep;
    points.clear();
    redraw();
    removeTextView();
}

void CGDrawView::saveText() {
    if (!textView) return;
    // Empty text is thrown away without a record or an undo step.
    if (!textView->text.empty() && Dr_drawType == 206) {
        commitTextEntry();
    } else if (textView->text.empty()) {
        points.clear();
        removeTextView();
    }
}

void CGDrawView::click_zoomOutImageView() {
    zoomStep(kZoomOutStep);
}
void CGDrawView::click_zoomInImageView() {
    zoomStep(kZoomInStep);
}

void CGDrawView::zoomStep(double f) {
    // Must come before the elements are scaled, so that text recorded here is scaled along with
    // the others.
    if (textView) saveText();
    CGRect& image = m_host.imageViewFrame;
    // Keeps the centre fixed and so needs the old size: at width 1000 and factor 0.98 the origin
    // moves by 10 and the width becomes 980, leaving the centre where it was.
    image.origin.x += (1 - f) / 2 * image.size.width;
    image.origin.y += (1 - f) / 2 * image.size.height;
    image.size = {image.size.width * f, image.size.height * f};
    m_host.shownImageSize = {m_host.shownImageSize.width * f, m_host.shownImageSize.height * f};
    zoomSize(f);
    if (f > 1) {
        m_host.imageViewLayerBacked = true;
        layerBacked = true;
    }
    // Refits the canvas to the resized picture. The origin is zero because the frame is relative
    // to the picture view.
    frame = AspectFitRect(m_host.shownImageSize, {{0, 0}, image.size});
    // The window lays the picture out again at once, not at the next pointer move.
    redraw();
}

// Rewrites the recorded geometry in place, so repeated zooms accumulate. Stroke widths are left as
// they are, and tempDrawArray and tempCutArray are not touched.
void CGDrawView::zoomSize(double z) {
    const double initialWidth = m_host.initImageSize.width;
    for (CGDrawTypedef& element : DrawPenArray) {
        switch (element.m_drawNameType) {
            case 201:
            case 203:
            case 204:
            case 205:
                element.m_startPoint = Scaled(element.m_startPoint, z);
                element.m_endPoint = Scaled(element.m_endPoint, z);
                break;
            case 202:
            case 207:
                // The array can hold items other than points; those are passed over unchanged.
                for (auto& item : element.m_infoArray)
                    if (auto* p = std::get_if<CGPoint>(&item)) *p = Scaled(*p, z);
                break;
            case 206:
                element.Font_frame.origin = Scaled(element.Font_frame.origin, z);
                element.Font_frame.size.height *= z;
                // A picture or canvas of no width keeps the size rather than dividing by 0.
                if (initialWidth > 0 && initRect.size.width > 0)
                    element.Font_Size = static_cast<float>(
                        Dr_penSize * (static_cast<float>(initialWidth / initRect.size.width) *
                                      frame.size.width / initialWidth));
                break;
            default:
                break;
        }
    }
    for (CGCutTypedef& cut : CutArray) {
        if (cut.m_cut_Type >= 402 && cut.m_cut_Type <= 407) {
            cut.m_cut_StartPoint = Scaled(cut.m_cut_StartPoint, z);
            cut.m_cut_EndPoint = Scaled(cut.m_cut_EndPoint, z);
        } else if (cut.m_cut_Type == 401 || cut.m_cut_Type == 408) {
            for (auto& item : cut.m_cut_InfoArray)
                if (auto* p = std::get_if<CGPoint>(&item)) *p = Scaled(*p, z);
        }
    }
}

// Returns picture and elements to their initial layout by refilling both arrays from the temp
// arrays, which avoids undoing the accumulated zoom by division.
void CGDrawView::click_imageViewLock() {
    if (textView) saveText();
    DrawPenArray.clear();
    // Copies are stored so that later zooms scale them and leave the temp elements as they were.
    for (const auto& element : tempDrawArray) DrawPenArray.push_back(element.mutableCopyWithZone());
    CutArray.clear();
    for (const auto& cut : tempCutArray) CutArray.push_back(cut.mutableCopyWithZone());
    m_host.shownImageSize = m_host.initImageSize;
    // Has to precede the fit below, which reads this frame.
    m_host.imageViewFrame = {{0, 0}, m_host.bgImageViewFrame.size};
    initRect = AspectFitRect(m_host.initImageSize, m_host.imageViewFrame);
    frame = initRect;
    redraw();
}
