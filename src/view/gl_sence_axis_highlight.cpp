// The page's axis highlight of the gizmo and the rebuild of every model's render data.

#include <algorithm>

#include "model/view_data.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// 0xffe08311 as a colour word: red in the lowest byte.
constexpr std::uint8_t kPlainAxisColour[4] = {0x11, 0x83, 0xe0, 0xff};

}  // namespace

void GLSence::ToggleAxisHighlight() {
    m_axisHighlight = !m_axisHighlight;
    std::uint8_t* colours[3] = {m_gizmo->m_xColour, m_gizmo->m_yColour, m_gizmo->m_zColour};
    const bool restore = m_axisHighlight && m_gizmo->m_scaleMode;
    for (int axis = 0; axis < 3; ++axis) {
        const std::uint8_t* from = restore ? m_gizmo->m_savedAxisColours[axis] : kPlainAxisColour;
        std::copy(from, from + 4, colours[axis]);
    }
}

void InvalidateModelViews() {
    GLSence* scene = GLSence::instance();
    for (ViewData* entry : scene->DrawListSnapshot())
        if (entry != nullptr) entry->m_buffersDirty = 1;
    scene->UpdateScalePopup();
}
