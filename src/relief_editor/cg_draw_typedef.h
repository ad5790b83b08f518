#pragma once
// The element records of the editor's overlay views. CGDrawTypedef is one drawn element of
// the drawing canvas (line, curve, rectangle, ellipse, circle, text, eraser) or, in the
// tracker and cut views, the holder of one stroke kind whose m_infoArray collects the
// committed stroke records. CGCutTypedef is one cut shape of the canvas. Data only; the
// views draw them on screen and into masks. Points are in view coordinates.

#include "common/mac_globe.h"
#include "relief_editor/canvas_geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Flags a cut view's stroke carries: filled and squared when recorded.
struct CutStrokeInfo {
    bool m_isFillCut = false;
    bool m_isLockSize = false;
};

// One mouse stroke of the tracker or cut view, made when the button is released.
struct StrokeRecord {
    std::vector<CGPoint> points;  // drag order; empty for a click without a drag
    RGBAColor penColor;
    std::string penSize;                   // the pen width written with "%f"
    std::optional<CutStrokeInfo> cutInfo;  // cut view only

    float penWidth() const;
};

// An element of an info array: a point (canvas elements) or a stroke record (shape
// holders). Records are shared: a mutable copy holds the same record objects.
using InfoArrayItem = std::variant<CGPoint, std::shared_ptr<StrokeRecord>>;
using InfoArray = std::vector<InfoArrayItem>;

// The points of an info array, in order (records skipped).
std::vector<CGPoint> InfoPoints(const InfoArray& array);
InfoArray InfoFromPoints(const std::vector<CGPoint>& points);
// The records of an info array, in order (points skipped).
std::vector<std::shared_ptr<StrokeRecord>> InfoRecords(const InfoArray& array);

class CGDrawTypedef {
public:
    int m_drawNameType = 0;
    float m_brushSize = 0;
    RGBAColor m_colorType{0, 0, 0, 1};
    CGPoint m_startPoint;
    CGPoint m_endPoint;
    std::optional<std::string> m_drawName;
    InfoArray m_infoArray;
    std::string Font_Info = "测试信息！";
    std::string Font_Name = "Zapfino";
    RGBAColor Font_Color{1, 0, 0, 1};
    float Font_Size = 22;
    CGRect Font_frame;

    // Type, width, name, points and colour back to the initial values; the info array is
    // emptied in place; the text fields stay.
    void removeAllSubClass();
    // An independent record: the same values, its own info array holding the same items.
    CGDrawTypedef mutableCopyWithZone() const { return *this; }
};

class CGCutTypedef {
public:
    bool m_cut_IsLockSize = false;
    int m_cut_Type = 403;
    float m_cut_drawSize = 2.0f;
    RGBAColor m_cut_FillColor{0, 0, 0, 1};
    InfoArray m_cut_InfoArray;
    CGPoint m_cut_StartPoint;
    CGPoint m_cut_EndPoint;

    // Everything back to the initial values; the info array is emptied in place.
    void removeAllSubInfo();
    CGCutTypedef mutableCopyWithZone() const { return *this; }
};
