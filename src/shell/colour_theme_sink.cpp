/*
 * Copies a theme's colours into the 3D view and the image editor, with a sink that moves the work
 * to the main thread when a theme changes elsewhere.
 */
#include "shell/colour_theme_sink.h"

#include <cstring>

#include "handlers/system_ctrl.h"
#include "platform/main_queue.h"
#include "relief_editor/image_model.h"
#include "view/gl_sence.h"
#include "view/overlays/platform_renderer.h"
#include "view/overlays/scene_gizmo.h"

void ApplyColourTheme(const ColourTheme& theme) {
    GLSence* scene = GLSence::instance();
    scene->m_colourScheme = theme.viewTheme;
    if (CPlatformRenderer* plate = scene->PlatformRenderer()) {
        // The order must match theme.platformColours: even, odd, edge, arrow, four bytes each.
        // Without a plate or a gizmo its colours are skipped and the rest still applies.
        std::uint8_t* colours[4] = {plate->m_evenColour, plate->m_oddColour, plate->m_edgeColour,
                                    plate->m_arrowColour};
        for (size_t i = 0; i < 4; ++i) std::memcpy(colours[i], theme.platformColours[i].data(), 4);
    }
    if (CSceneGizmo* gizmo = scene->Gizmo())
        std::memcpy(gizmo->m_heightLineColour, theme.manipulatorColour.data(), 4);
    ImageModel::shareInstance()->set_nBackgroundColor(theme.editorBackground);
    scene->RequestRedraw();
}

void InstallColourThemeSink(std::function<void(const ColourTheme&)> applied) {
    SystemCtrl::SetColourThemeSink([applied](const ColourTheme& theme) {
        const auto apply = [applied](const ColourTheme& values) {
            ApplyColourTheme(values);
            if (applied) applied(values);
        };
        // On the main thread the theme is in place when the sink returns; from another thread the
        // sink returns first and the theme follows later.
        if (platform::MainQueue::IsMainThread()) {
            apply(theme);
            return;
        }
        // The table's themes live for the whole run, but a copy costs nothing here.
        platform::MainQueue::Post([apply, values = theme] { apply(values); });
    });
}

void RemoveColourThemeSink() {
    SystemCtrl::SetColourThemeSink(nullptr);
}
