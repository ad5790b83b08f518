/*
 * Converts between plain point or record lists and the mixed info arrays, and resets elements for
 * reuse.
 */
#include "relief_editor/cg_draw_typedef.h"

#include <cstdlib>

float StrokeRecord::penWidth() const {
    // Reads back the width stored as text: "2.000000" gives 2, and text that doesn't start with a
    // number gives 0.
    return std::strtof(penSize.c_str(), nullptr);
}

std::vector<CGPoint> InfoPoints(const InfoArray& array) {
    std::vector<CGPoint> points;
    points.reserve(array.size());
    for (const auto& item : array)
        if (const auto* p = std::get_if<CGPoint>(&item)) points.push_back(*p);
    return points;
}

InfoArray InfoFromPoints(const std::vector<CGPoint>& points) {
    return InfoArray(points.begin(), points.end());
}

std::vector<std::shared_ptr<StrokeRecord>> InfoRecords(const InfoArray& array) {
    std::vector<std::shared_ptr<StrokeRecord>> records;
    for (const auto& item : array)
        if (const auto* r = std::get_if<std::shared_ptr<StrokeRecord>>(&item)) records.push_back(*r);
    return records;
}

void CGDrawTypedef::removeAllSubClass() {
    m_drawNameType = 0;
    m_brushSize = 0;
    m_drawName.reset();
    m_startPoint = {};
    m_endPoint = {};
    m_colorType = {0, 0, 0, 1};
    m_infoArray.clear();
}

void CGCutTypedef::removeAllSubInfo() {
    m_cut_IsLockSize = false;
    m_cut_drawSize = 2.0f;
    m_cut_StartPoint = {};
    m_cut_EndPoint = {};
    m_cut_Type = 403;
    m_cut_FillColor = {0, 0, 0, 1};
    m_cut_InfoArray.clear();
}
