/*
 * Answers main page titles that look into the 3D view or work the main window. HandleProbeTitle
 * picks the probe by the title's prefix, and what is found goes out through Report. Fonts, models
 * and placements are read and reported at once. A drag takes several turns of the main loop:
 * StartDrag queues the press and the motions, ReportDragCursor then reads the cursor and queues
 * the release, and a last idle reports that the button is up.
 */
#include "shell/gtk/window_test_probes.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "common/text_conversions.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "shell/gtk/gl_view_widget.h"
#include "shell/gtk/window_test_events.h"
#include "shell/gtk/window_test_hook.h"
#include "view/gl_sence.h"

namespace window_test {
namespace {

// Tells the font by address: the current renderer is compared with the scene's own ones. No
// renderer, or one not yet initialised, is "none".
std::string CurrentLabelFont() {
    GLSence* scene = GLSence::instance();
    const GLTextRenderer* font = scene->m_currentFont;
    if (font == nullptr || !font->IsInitialised()) return "none";
    if (font == &scene->m_fontKorean) return "korean";
    if (font == &scene->m_fontThai) return "thai";
    return font == &scene->m_fontDefault ? "default" : "other";
}

// The package picture the window's cursor was made from (the cursor sink names it).
std::string WindowCursorName(GdkWindow* window) {
    // Null when the window has no cursor of its own and shows its parent's.
    GdkCursor* cursor = gdk_window_get_cursor(window);
    if (!cursor) return "default";
    // The string still belongs to the cursor and is not freed here. A cursor without this entry is
    // reported as "other".
    const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(cursor), "zq-picture"));
    return name ? name : "other";
}

// Allocated by StartDrag and deleted by ReportDragCursor, as it has to outlive the call that
// queued the events.
struct Drag {
    std::string tag;
    GtkWidget* toplevel;
    double rootX, rootY;  // where the button goes up
};

GdkEvent* PointerEvent(GdkEventType type, GdkWindow* window, double x, double y, double rootX, double rootY) {
    // The state tells what was held before the event, so the press has no button in it, while the
    // motions and the release have button 1.
    GdkEvent* event = NewPointerEvent(window, type, x, y, rootX, rootY,
                                      type == GDK_BUTTON_PRESS ? GdkModifierType(0) : GDK_BUTTON1_MASK);
    event->any.send_event = TRUE;
    return event;
}

// Takes over the event: the display queues a copy, and the one passed in is freed.
void Put(GdkEvent* event) {
    gdk_display_put_event(gdk_window_get_display(event->any.window), event);
    gdk_event_free(event);
}

// Runs once the queued press and motions went through the window.
gboolean ReportDragCursor(gpointer data) {
    auto* drag = static_cast<Drag*>(data);
    GdkWindow* window = gtk_widget_get_window(drag->toplevel);
    // The cursor is read before the release is queued, while the button still counts as down.
    Report("drag " + drag->tag + " cursor " + WindowCursorName(window));
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    // The window's origin is asked for again, so the release lands on the same root point even if
    // the window has moved: root x 700 with the origin at 100 gives 600 in the window.
    Put(PointerEvent(GDK_BUTTON_RELEASE, window, drag->rootX - ox, drag->rootY - oy, drag->rootX,
                     drag->rootY));
    // A second idle, so that "released" is reported after the queued release has been handled. It
    // gets its own copy of the tag, because the drag is deleted just below.
    g_idle_add(
        [](gpointer tag) -> gboolean {
            auto* text = static_cast<std::string*>(tag);
            Report("drag " + *text + " released");
            delete text;
            return G_SOURCE_REMOVE;
        },
        new std::string(drag->tag));
    delete drag;
    return G_SOURCE_REMOVE;
}

void StartDrag(const std::string& tag, GtkGLViewHost* host, GtkWidget* toplevel) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    // Without a window or a view nothing is queued and no drag line is reported.
    if (!window || !host) return;
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    int vx = 0, vy = 0;
    // The events go to the toplevel's window, so the view's top left corner is needed in its
    // coordinates.
    gtk_widget_translate_coordinates(host->Widget(), toplevel, 0, 0, &vx, &vy);
    const double y = vy + host->Height() * 0.4;
    // For a view 1000 wide that starts at x 50, the drag runs from 500 to 650.
    const double x0 = vx + host->Width() * 0.45, x1 = vx + host->Width() * 0.60;
    Put(PointerEvent(GDK_BUTTON_PRESS, window, x0, y, ox + x0, oy + y));
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
        // Equal steps, 25 pixels each for a drag from 500 to 650. The last one ends exactly on x1,
        // the point where the button is later released.
        const double x = x0 + (x1 - x0) * i / kSteps;
        Put(PointerEvent(GDK_MOTION_NOTIFY, window, x, y, ox + x, oy + y));
    }
    // Idle work runs after the events queued before it.
    g_idle_add(ReportDragCursor, new Drag{tag, toplevel, ox + x1, oy + y});
}

// The scene's display modes, then one line per registered model with its mesh.
void ReportModels(const std::string& tag) {
    const GLSence* scene = GLSence::instance();
    ModelController* controller = ModelController::instance();
    // Held from listing the ids to the last report line, so the list and the models found by it
    // belong together. The mutex is recursive, so controller calls made here can lock it again on
    // this thread.
    std::lock_guard<std::recursive_mutex> lock(controller->RegistryLock());
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    Report("models " + tag + " count " + std::to_string(ids.size()) + " render " +
           std::to_string(scene->m_renderMode) + " clip " + (scene->m_clipPlaneOn ? "on" : "off") + " axis " +
           std::to_string(scene->m_clipAxis) + " reversed " + (scene->m_clipReversed ? "1" : "0") +
           " align " + (scene->m_alignToBaseMode ? "1" : "0"));
    for (int id : ids) {
        Model* model = controller->FindModel(id);
        // An id without a model gets no line, though it is included in the count above.
        if (model == nullptr) continue;
        // Null for a model that is not a TModel; its line then has primitive 0, facets 0 and an
        // empty text.
        auto* mesh = dynamic_cast<TModel*>(model);
        const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
        char sizes[160];
        // The extent along each axis and the height of the lowest point: x from -10 to 15.5 is
        // printed as 25.50.
        std::snprintf(sizes, sizeof sizes, " size %.2f %.2f %.2f bottom %.2f", box.m_ptMax.x - box.m_ptMin.x,
                      box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z, box.m_ptMin.z);
        // May be null, in which case selected and colour are both reported as 0.
        const ViewData* view = model->m_viewData;
        // The text comes last in the line, so spaces in it do not shift the other fields.
        Report("model " + tag + " " + std::to_string(id) + " kind " + std::to_string(model->m_nKind) +
               " primitive " + std::to_string(mesh ? mesh->m_nPrimitiveType : 0) + " facets " +
               std::to_string(mesh ? mesh->m_pMesh->GetFacetCount() : 0) + sizes + " selected " +
               std::to_string(view ? int(view->m_selected) : 0) + " colour " +
               std::to_string(view ? view->m_baseColour : 0u) + " text " +
               (mesh ? WStringToString(mesh->m_strPrimitiveText) : std::string()));
    }
}

// Where each model lies and how it is drawn: "placed <tag> <id> on <1|0> shown <colour> base
// <colour> name <short name>", "on" when its footprint lies on the plate.
void ReportPlacement(const std::string& tag) {
    ModelController* controller = ModelController::instance();
    // The same lock as in ReportModels, for the same reason.
    std::lock_guard<std::recursive_mutex> lock(controller->RegistryLock());
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    for (int id : ids) {
        Model* model = controller->FindModel(id);
        // A model without view data has no colours to report and is left out here, whereas
        // ReportModels still lists it with zeros.
        if (model == nullptr || model->m_viewData == nullptr) continue;
        const ViewData& view = *model->m_viewData;
        // Shown is the colour in use now and base the model's own, both as decimal numbers, so a
        // difference between them can be seen from the report.
        Report("placed " + tag + " " + std::to_string(id) + " on " +
               (controller->LiesOnPlate(model->GetTransformedBoundBox(nullptr)) ? "1" : "0") + " shown " +
               std::to_string(view.m_colour) + " base " + std::to_string(view.m_baseColour) + " name " +
               WStringToString(model->m_strShortName));
    }
}

}  // namespace

// Returns true once a prefix matches, even if the probe could do nothing, and false to leave the
// title to others.
bool HandleProbeTitle(const std::string& title, GtkGLViewHost* host, void* toplevel) {
    if (title.rfind("fonts:", 0) == 0) {
        const GLSence* scene = GLSence::instance();
        Report("fonts set " + std::to_string(scene->m_fontSet) + " current " + CurrentLabelFont() + " tag " +
               title.substr(6));
        return true;
    }
    if (title.rfind("models:", 0) == 0) {
        ReportModels(title.substr(7));
        return true;
    }
    if (title.rfind("placed:", 0) == 0) {
        ReportPlacement(title.substr(7));
        return true;
    }
    if (title.rfind("drag:", 0) == 0) {
        // Returns with the events only queued; the two drag lines follow from the idle callbacks.
        StartDrag(title.substr(5), host, static_cast<GtkWidget*>(toplevel));
        return true;
    }
    if (title.rfind("size:", 0) == 0) {
        int width = 0, height = 0;
        auto* window = static_cast<GtkWidget*>(toplevel);
        // Both numbers must be read and be positive: "size:1200x800" resizes, while "size:1200"
        // yields one number and is dropped without a report.
        if (std::sscanf(title.c_str() + 5, "%dx%d", &width, &height) == 2 && width > 0 && height > 0 &&
            window && GTK_IS_WINDOW(window))
            gtk_window_resize(GTK_WINDOW(window), width, height);
        return true;
    }
    return false;
}

}  // namespace window_test
