#pragma once
// The print settings of one print, filled by the print control and the page handlers and
// bound as a copy to every scene model. The task export reads the flags word and the pause
// list; the direct print and the layer-to-program compiler read the rest.

#include <cstdint>

#include "geometry/geometry_types.h"

inline constexpr int kPauseListSize = 10;

struct DirectPrintParam {
    std::int32_t m_bDoubleNozzle = 0;
    std::int32_t m_nPlanMode = 0;  // 1, 2 or any other value
    std::int32_t m_bRestart = 0;   // loop planning starts from the restart point
    CPoint2D m_ptRestart;
    std::int32_t m_nUnused = 0;
    std::int32_t m_bAuxAfterMain = 0;
    std::int32_t m_bKeepSupport = 0;
    double m_dNozzleSpeedFactor[2] = {0.0, 0.0};
    double m_dSpeedFactor[3] = {0.0, 0.0, 0.0};  // loop, hatch, support
    double m_dAccelFactor[3] = {0.0, 0.0, 0.0};  // loop, hatch, support
    std::int32_t m_bSlow = 0;
    // Layer numbers before which the print pauses, ended early by -1.
    std::int32_t m_nPauseLayers[kPauseListSize] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t m_bEndProgram6 = 0;
    // The last three: hatch-200 extrusion factor, loop trim factor, support extrusion.
    double m_dTuning[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double m_dSupportFraction = 0.0;
    double m_dDensity[2] = {0.0, 0.0};
    double m_dHeightOffset = 0.0;
    std::int32_t m_bKeepOut = 0;
    std::int32_t m_bNoRestart = 0;
    std::int32_t m_nFlags = 0;

    // The pause layers in list order, up to the first -1.
    int GetPauseCount() const;
    bool IsPauseLayer(int layer) const;
};
