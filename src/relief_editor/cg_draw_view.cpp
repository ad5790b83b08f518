// The canvas's element lists, tools, colours, pages and undo.
#include "relief_editor/cg_draw_view.h"

#include "platform/console_log.h"
#include "relief_editor/canvas_colors.h"

#include <array>
#include <utility>

// The colours come from the shared MACGlobe object and the destructor writes them back, so a
// canvas made later starts with the colours this one ended with.
CGDrawView::CGDrawView(const CGRect& viewFrame, CanvasHost& host) : frame(viewFrame), m_host(host) {
    initView();
    const MACGlobe& globe = MACGlobe::sharedMACGlobeManager();
    Dr_drawColor = globe.globe_Dr_drawColor();
    textFileTitleColor = globe.globe_textFileTitleColor();
    initRect = viewFrame;
    layerBacked = true;
}

CGDrawView::~CGDrawView() {
    MACGlobe& globe = MACGlobe::sharedMACGlobeManager();
    globe.setGlobe_Dr_drawColor(Dr_drawColor);
    globe.setGlobe_textFileTitleColor(textFileTitleColor);
}

void CGDrawView::initView() {
    points.clear();
    DrawPenArray.clear();
    CutArray.clear();
    tempDrawArray.clear();
    tempCutArray.clear();
    Dr_backStepArray.clear();
    m_pageStep = 0;
    Dr_drawType = 0;
    Dr_penSize = 2.0f;
    Cut_isLockSize = false;
}

int CGDrawView::callbackShape(const std::string& name) {
    isMove = false;
    // Open text is saved while the old tool is still set; only then is the tool replaced.
    if (textView) saveText();
    static constexpr std::array<std::pair<const char*, int>, 15> kTools{{{"line", 201},
                                                                         {"curve", 202},
                                                                         {"rect", 203},
                                                                         {"ellipse", 204},
                                                                         {"circle", 205},
                                                                         {"text", 206},
                                                                         {"cut_rect", 403},
                                                                         {"cut_cut_cus", 401},
                                                                         {"cut_circle", 404},
                                                                         {"cut_heart", 402},
                                                                         {"cut_hearthole", 407},
                                                                         {"cut_holecus", 408},
                                                                         {"cut_recthole", 406},
                                                                         {"cut_circlehole", 405},
                                                                         {"eraser", 207}}};
    Dr_drawType = 0;
    for (const auto& [tool, code] : kTools)
        if (name == tool) {
            Dr_drawType = code;
            break;
        }
    return Dr_drawType;
}

int CGDrawView::callbackColorType(const std::string& name) {
    return ColorCodeFromName(name);
}

void CGDrawView::set_penColor(int code, float size) {
    isMove = false;
    if (textView) saveText();
    if (size > 0) Dr_penSize = size;
    // Width and colour change independently: code 0 with size 5 sets only the width, and code 304
    // with size 0 sets only the colour.
    if (code <= 300) return;
    Dr_drawColor = PenColorForCode(code, Dr_drawColor);
}

void CGDrawView::setTextFont(const std::string& name) {
    // Must come before the new name is set, because a text element takes its font from fontName
    // when it is stored.
    if (textView) saveText();
    fontName = name;
}

void CGDrawView::changTextFileColorWithnewColor(const RGBAColor& color) {
    if (!textView) return;
    saveText();
    // Tested again because the text view may be gone after saveText.
    if (textView) textView->textColor = color;
}

void CGDrawView::changPageNow(const std::string& page, int) {
    if (page != "pen" && page != "cut" && page != "eraser") return;
    m_pageNow = page;
    // Steps that saveStepInfo hasn't stored by now are no longer counted for undo, so it has to
    // run before the page changes.
    m_pageStep = 0;
}

// Closes the current run of steps as one undo entry. Resetting the page makes a second call do
// nothing until changPageNow sets one again.
void CGDrawView::saveStepInfo() {
    if (m_pageStep <= 0 || !m_pageNow) return;
    Dr_backStepArray.push_back({*m_pageNow, m_pageStep});
    platform::ConsoleLog("****************************\n******************backInfoDic:{\n    backCount = " +
                         std::to_string(m_pageStep) + ";\n    page = " + *m_pageNow + ";\n}");
    m_pageStep = 0;
    m_pageNow.reset();
}

// Pen and eraser strokes share one list, so every page other than "cut" takes from it. The temp
// list loses its newest element too, to stay level with the main one.
void CGDrawView::takeBackNewest(const std::string& page) {
    if (page == "cut") {
        if (!CutArray.empty()) CutArray.pop_back();
        if (!tempCutArray.empty()) tempCutArray.pop_back();
    } else {
        if (!DrawPenArray.empty()) DrawPenArray.pop_back();
        if (!tempDrawArray.empty()) tempDrawArray.pop_back();
    }
}

// Undo uses up the current page's steps first, then the stored runs from the newest back. With a
// stored pen run of 3 and 2 steps on the cut page, two calls remove cuts and the next three remove
// pen elements.
void CGDrawView::previousStep() {
    isMove = false;
    if (m_pageStep > 0) {
        takeBackNewest(m_pageNow.value_or(""));
        --m_pageStep;
    } else if (!Dr_backStepArray.empty()) {
        CanvasBackStep& step = Dr_backStepArray.back();
        takeBackNewest(step.page);
        // At a count of 1 this call has just used the run's last step, so the entry goes.
        if (step.backCount <= 1)
            Dr_backStepArray.pop_back();
        else
            --step.backCount;
    }
    redraw();
}

// Empties the drawing and its undo steps but, unlike initView, keeps the chosen tool and pen
// width.
void CGDrawView::clearView() {
    m_pageStep = 0;
    Cut_isLockSize = false;
    points.clear();
    CutArray.clear();
    DrawPenArray.clear();
    Dr_backStepArray.clear();
    tempCutArray.clear();
    tempDrawArray.clear();
    redraw();
    hidden = true;
    removeTextView();
}

// Turns a finished drag, or the open text view, into one element of the current tool; returns
// whether anything was stored.
bool CGDrawView::saveDrawModeWithPoints(const std::vector<CGPoint>& dragPoints) {
    // Text has no drag of its own; for the other tools this check is what allows front() and
    // back() below.
    if (dragPoints.empty() && Dr_drawType != 206) return false;
    const int type = Dr_drawType;
    if (type >= 201 && type <= 207) {
        if (type == 206 && !textView) return false;
        CGDrawTypedef element;
        element.m_drawNameType = type;
        if (type == 206) {
            // For text the pen width serves as the font size, and the colour is the text colour,
            // not the pen's.
            element.Font_Size = Dr_penSize;
            element.Font_Color = textFileTitleColor;
            element.Font_Name = fontName.value_or("");
            element.Font_frame = textView->frame;
            element.Font_Info = textView->text;
        } else {
            element.m_brushSize = Dr_penSize;
            element.m_colorType = Dr_drawColor;
            // Curve and eraser need the whole path; line, rectangle, ellipse and circle are fixed
            // by their two ends.
            if (type == 202 || type == 207) {
                element.m_infoArray = InfoFromPoints(dragPoints);
            } else {
                element.m_startPoint = dragPoints.front();
                element.m_endPoint = dragPoints.back();
            }
        }
        DrawPenArray.push_back(element);
        // The temp list gets its own copy, so changing an element in one list leaves the other as
        // it was. Both must grow together, because undo pops one from each.
        tempDrawArray.push_back(element.mutableCopyWithZone());
        return true;
    }
    if (type >= 401 && type <= 408) {
        CGCutTypedef cut;
        cut.m_cut_Type = type;
        cut.m_cut_IsLockSize = Cut_isLockSize;
        // The free outlines keep every point; the other cuts keep just the two ends of the drag.
        if (type == 401 || type == 408) {
            cut.m_cut_InfoArray = InfoFromPoints(dragPoints);
        } else {
            cut.m_cut_StartPoint = dragPoints.front();
            cut.m_cut_EndPoint = dragPoints.back();
        }
        CutArray.push_back(cut);
        tempCutArray.push_back(cut.mutableCopyWithZone());
        return true;
    }
    return false;
}
