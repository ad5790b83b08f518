/*
 * Turns page titles into clicks on the 3D scene and reports what came of them. A click runs as a
 * chain of main loop callbacks: a motion is queued, an idle callback queues press and release once
 * the hover was handled, and a second idle callback writes the report. One heap object carries the
 * click's state along the chain, and the last callback deletes it. A face click first polls on a
 * timer until a fresh frame is drawn, while a support click uses the view's matrices as they
 * stand. The "supports:" title only reads state and reports at once.
 */
#include "shell/gtk/window_test_face_click.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/data_model.h"
#include "model/model.h"
#include "model/support_item.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "shell/gtk/gl_view_widget.h"
#include "shell/gtk/window_test_events.h"
#include "shell/gtk/window_test_hook.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"

namespace window_test {
namespace {

// The corners are kept in the entry's own coordinates, so the same face can be placed again after
// the click has changed the entry's matrix. The pointers are borrowed; deleting a FaceClick frees
// none of them.
struct FaceClick {
    GtkGLViewHost* host = nullptr;
    GtkWidget* toplevel = nullptr;
    ViewData* entry = nullptr;
    glm::vec3 local[3] = {};
    int rootX = 0, rootY = 0;
};

// The face's corners in the scene and its normal, with the entry's current placement.
std::string FaceText(const FaceClick& click, glm::vec3& normal) {
    float m[16];
    click.entry->GetMatrix(m);
    const glm::mat4 placed = glm::make_mat4(m);
    glm::vec3 world[3];
    for (int k = 0; k < 3; ++k) world[k] = glm::vec3(placed * glm::vec4(click.local[k], 1.0f));
    // The direction follows the corners' winding: (0,0,0), (1,0,0), (0,0,1) give (0,-1,0), a face
    // looking towards negative y.
    normal = glm::normalize(glm::cross(world[1] - world[0], world[2] - world[0]));
    char text[160];
    std::snprintf(text, sizeof text, "normal %.3f %.3f %.3f z %.3f %.3f %.3f", normal.x, normal.y, normal.z,
                  world[0].z, world[1].z, world[2].z);
    return text;
}

// A pointer event on the main window at root coordinates, queued as the X server's would be.
void PutEvent(GdkEventType type, const FaceClick& click) {
    GdkWindow* window = gtk_widget_get_window(click.toplevel);
    int ox = 0, oy = 0;
    // GDK wants both window and screen coordinates: with the window's origin at x 120, root x 500
    // becomes 380 in the window.
    gdk_window_get_origin(window, &ox, &oy);
    // An event's state tells which buttons were down just before it, so the release carries the
    // first button's mask and the press does not.
    PutPointerEvent(window, type, click.rootX - ox, click.rootY - oy, click.rootX, click.rootY,
                    type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : GdkModifierType(0));
}

gboolean AfterRelease(gpointer data) {
    auto* click = static_cast<FaceClick*>(data);
    glm::vec3 normal;
    // The corners saved at the hover go through the matrix the entry has now, so a face that was
    // turned down shows a normal z near -1 and three equal z values.
    const std::string face = FaceText(*click, normal);
    Model* model = ModelController::instance()->FindModel(click->entry->m_id);
    // 1e9 stands for a model that can no longer be found.
    const double lowest = model != nullptr ? model->GetTransformedBoundBox(nullptr).m_ptMin.z : 1e9;
    char text[40];
    std::snprintf(text, sizeof text, " lowest %.3f", lowest);
    Report("face after " + face + text);
    delete click;
    return G_SOURCE_REMOVE;
}

gboolean AfterHover(gpointer data) {
    auto* click = static_cast<FaceClick*>(data);
    int triangle = 0;
    float corners[9];
    // The corners are copied before the press is queued, because handling the click may change
    // both the entry's pick and its matrix. They come as nine floats, corner k starting at 3 * k.
    click->entry->GetPickedTriangle(triangle, corners);
    for (int k = 0; k < 3; ++k) click->local[k] = glm::make_vec3(&corners[3 * k]);
    glm::vec3 normal;
    Report("face hover " + std::to_string(triangle) + " " + FaceText(*click, normal));
    PutEvent(GDK_BUTTON_PRESS, *click);
    PutEvent(GDK_BUTTON_RELEASE, *click);
    // Idle work runs once the queued events have been handled.
    g_idle_add(AfterRelease, click);
    return G_SOURCE_REMOVE;
}

// The view point (y from the bottom) over the middle of a side face that the camera sees.
bool FindSideFace(GLSence& scene, ViewData& entry, int point[2]) {
    Model* model = ModelController::instance()->FindModel(entry.m_id);
    if (model == nullptr) return false;
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    const float x0 = float(box.m_ptMin.x), x1 = float(box.m_ptMax.x), y0 = float(box.m_ptMin.y),
                y1 = float(box.m_ptMax.y), cz = float(box.m_ptMin.z + box.m_ptMax.z) / 2;
    // Each candidate lies 0.01 outside the middle of one side of the bounding box. A box from
    // (0,0,0) to (20,10,30) gives (10,-0.01,15) first.
    const glm::vec3 sides[4] = {{(x0 + x1) / 2, y0 - 0.01f, cz},
                                {x1 + 0.01f, (y0 + y1) / 2, cz},
                                {x0 - 0.01f, (y0 + y1) / 2, cz},
                                {(x0 + x1) / 2, y1 + 0.01f, cz}};
    const glm::mat4 view = glm::make_mat4(scene.m_viewMatrix);
    const glm::vec4 viewport(0, 0, scene.m_windowSize[0], scene.m_windowSize[1]);
    for (const glm::vec3& side : sides) {
        // With this viewport glm::project counts y from the bottom, which is what PickAlignFace is
        // given and what PlaceAt expects.
        const glm::vec3 p = glm::project(side, view, scene.Camera()->GetSceneProjection(), viewport);
        const int x = int(p.x), y = int(p.y);
        if (scene.PickAlignFace(x, y) == 0) continue;
        // A pick can succeed without leaving a triangle in this entry; the marker then stays and
        // the next side is tried.
        int triangle = kNoPickedTriangle;
        float corners[9];
        entry.GetPickedTriangle(triangle, corners);
        if (triangle == kNoPickedTriangle) continue;
        float m[16];
        entry.GetMatrix(m);
        const glm::mat4 placed = glm::make_mat4(m);
        glm::vec3 w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = glm::vec3(placed * glm::vec4(glm::make_vec3(&corners[3 * k]), 1.0f));
        const glm::vec3 n = glm::normalize(glm::cross(w[1] - w[0], w[2] - w[0]));
        // Seen from the camera, a far side's point may be covered by another face. Only upright
        // faces pass: a top has a normal z of 1, and even a tilt of one degree gives about 0.017.
        if (std::fabs(n.z) > 1e-3f) continue;
        point[0] = x;
        point[1] = y;
        return true;
    }
    return false;
}

// Root coordinates of the 3D view's point (x, y from the bottom).
void PlaceAt(FaceClick& click, int x, int y) {
    int wx = 0, wy = 0;
    // Widget coordinates run from the top, so y is flipped: in a view 600 high, 150 from the
    // bottom is 450 from the top.
    gtk_widget_translate_coordinates(click.host->Widget(), click.toplevel, x, click.host->Height() - y, &wx,
                                     &wy);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(click.toplevel), &ox, &oy);
    click.rootX = ox + wx;
    click.rootY = oy + wy;
}

// Root coordinates of a scene point.
void PlaceClick(FaceClick& click, const glm::vec3& point) {
    GLSence* scene = GLSence::instance();
    const glm::mat4 view = glm::make_mat4(scene->m_viewMatrix);
    const glm::vec4 viewport(0, 0, scene->m_windowSize[0], scene->m_windowSize[1]);
    // The depth in p.z is dropped, so the click lands on whatever is drawn at that pixel.
    const glm::vec3 p = glm::project(point, view, scene->Camera()->GetSceneProjection(), viewport);
    PlaceAt(click, int(p.x), int(p.y));
}

// Null when nothing fitting is selected; callers have to check.
Model* SelectedModel() {
    ModelController* controller = ModelController::instance();
    return controller->FindModel(controller->GetSelectedNonTaskModelId());
}

// The middle of the drawn part of support `number` (from 1) of the surface list, in the scene.
bool SupportPoint(Model& model, int number, glm::vec3& point) {
    // Also refuses the 0 that atoi yields for a title without a number.
    if (number < 1 || number > int(model.m_surfaceSupports.size()) || model.m_viewData == nullptr)
        return false;
    const SupportItem* item = std::next(model.m_surfaceSupports.begin(), number - 1)->second;
    if (item == nullptr) return false;
    // The support's mesh is preferred while it is visible; otherwise its region stands in, if that
    // is visible.
    const DataModel* part =
        item->meshView != nullptr && item->meshView->m_visible ? item->meshView : item->regionView;
    // Fewer than three floats make no whole vertex, and the mean below would divide by zero.
    if (part == nullptr || !part->m_visible || part->m_vertices.size() < 3) return false;
    float m[16];
    model.m_viewData->GetMatrix(m);
    // The part's own matrix applies first, then the model's placement.
    const glm::mat4 placed = glm::make_mat4(m) * glm::make_mat4(part->m_matrix);
    glm::vec3 sum(0.0f);
    const std::size_t count = part->m_vertices.size() / 3;
    // A plain mean of the vertices: (0,0,0) and (2,0,4) give (1,0,2). A vertex listed twice weighs
    // twice.
    for (std::size_t k = 0; k < count; ++k) sum += glm::make_vec3(&part->m_vertices[3 * k]);
    point = glm::vec3(placed * glm::vec4(sum / float(count), 1.0f));
    return true;
}

struct SupportCounts {
    int items = 0, on = 0, shown = 0, meshes = 0;
};

// Null items are left out of every count. The other three are tested separately, so an item can be
// on without being shown.
SupportCounts Count(const SupportItemMap& map) {
    SupportCounts counts;
    for (const auto& entry : map) {
        const SupportItem* item = entry.second;
        if (item == nullptr) continue;
        ++counts.items;
        if (SupportItemEnabled(*item)) ++counts.on;
        if (item->shown) ++counts.shown;
        if (item->meshView != nullptr && item->meshView->m_visible) ++counts.meshes;
    }
    return counts;
}

void ReportSupports(const std::string& tag) {
    ModelController* controller = ModelController::instance();
    Model* model = SelectedModel();
    SupportCounts normal, edge;
    int modelMesh = 0, layers = -1;
    // The cast gives null for no model as well as for another model type, and layers then stays
    // -1.
    if (auto* mesh = dynamic_cast<TModel*>(model)) layers = mesh->m_pMesh->m_nSupportLayers;
    if (model != nullptr) {
        normal = Count(model->m_surfaceSupports);
        edge = Count(model->m_edgeSupports);
        if (model->m_viewData != nullptr)
            for (const DataModel* part : model->m_viewData->m_dataModels)
                if (part != nullptr && part->m_kind == kPartMesh && part->m_visible) modelMesh = 1;
    }
    const SupportPreviewSettings s = controller->GetSelectedSupportParams();
    char text[400];
    // Without a selected model the line is still written, with model 0 and zero counts. snprintf
    // cuts a very long tag's line at the buffer's end, losing the last fields.
    std::snprintf(
        text, sizeof text,
        "supports %s edit %d model %d normal %d on %d shown %d meshes %d edge %d on %d model-mesh %d "
        "params %d %d %d %.2f %.2f %.2f layers %d",
        tag.c_str(), GLSence::instance()->m_supportEditMode ? 1 : 0, model != nullptr ? int(model->m_nId) : 0,
        normal.items, normal.on, normal.shown, normal.meshes, edge.items, edge.on, modelMesh, s.isRenderStl,
        s.isRenderAll, s.isSurface, double(s.layer), double(s.angle), double(s.area), layers);
    Report(text);
}

// Only the host, the toplevel and the root position of the inner click are filled in. Its entry
// stays null, so it must not reach FaceText or AfterRelease.
struct SupportClick {
    FaceClick click;
    int number = 0;
};

gboolean AfterSupportRelease(gpointer data) {
    auto* click = static_cast<SupportClick*>(data);
    Report("support-click " + std::to_string(click->number) + " released");
    delete click;
    return G_SOURCE_REMOVE;
}

// Queues the button events only now, so that the view has handled the motion over the support
// first.
gboolean AfterSupportHover(gpointer data) {
    auto* click = static_cast<SupportClick*>(data);
    PutEvent(GDK_BUTTON_PRESS, click->click);
    PutEvent(GDK_BUTTON_RELEASE, click->click);
    g_idle_add(AfterSupportRelease, click);
    return G_SOURCE_REMOVE;
}

}  // namespace

bool OnSupportTitle(const std::string& title, GtkGLViewHost* host, void* toplevel) {
    if (!Active()) return false;
    if (title.rfind("supports:", 0) == 0) {
        ReportSupports(title.substr(9));
        return true;
    }
    if (title.rfind("support:click ", 0) != 0) return false;
    const int number = std::atoi(title.c_str() + 14);
    Model* model = SelectedModel();
    glm::vec3 point;
    // The order matters: SupportPoint takes a reference, so the model is tested for null before
    // it. The title counts as handled even when there is nothing to click.
    if (host == nullptr || toplevel == nullptr || model == nullptr || !SupportPoint(*model, number, point)) {
        Report("support-click " + std::to_string(number) + " none");
        return true;
    }
    auto* click = new SupportClick();
    click->number = number;
    click->click.host = host;
    click->click.toplevel = static_cast<GtkWidget*>(toplevel);
    PlaceClick(click->click, point);
    PutEvent(GDK_MOTION_NOTIFY, click->click);
    g_idle_add(AfterSupportHover, click);
    return true;
}

namespace {

struct PendingFaceClick {
    GtkGLViewHost* host;
    GtkWidget* toplevel;
    std::uint64_t framesAtModel = 0;
};

// The click waits for a frame drawn with the model in the scene: the view's matrices and the
// draw list it picks on are that frame's, however long a loaded machine takes to draw it.
gboolean ClickOnceDrawn(gpointer data) {
    auto* pending = static_cast<PendingFaceClick*>(data);
    GLSence* scene = GLSence::instance();
    const std::vector<ViewData*> entries = scene->DrawListSnapshot();
    if (entries.empty() || entries.front() == nullptr) return G_SOURCE_CONTINUE;
    // Zero means no frame has been asked for yet. With 41 frames presented, 42 is stored and the
    // click waits for that one; the redraw is requested because an idle view might not draw by
    // itself.
    if (pending->framesAtModel == 0) {
        pending->framesAtModel = pending->host->PresentedFrames() + 1;
        scene->RequestRedraw();
    }
    if (pending->host->PresentedFrames() < pending->framesAtModel) return G_SOURCE_CONTINUE;
    int point[2];
    // There is no time limit before this point: while the draw list stays empty the timer keeps
    // polling.
    if (!FindSideFace(*scene, *entries.front(), point)) {
        Report("face none");
    } else {
        auto* click = new FaceClick();
        click->host = pending->host;
        click->toplevel = pending->toplevel;
        // Taken from this tick's snapshot, so it is the entry that was just picked on.
        click->entry = entries.front();
        PlaceAt(*click, point[0], point[1]);
        PutEvent(GDK_MOTION_NOTIFY, *click);
        g_idle_add(AfterHover, click);
    }
    delete pending;
    return G_SOURCE_REMOVE;
}

}  // namespace

bool OnFaceClickTitle(const std::string& title, GtkGLViewHost* host, void* toplevel) {
    if (title != "face:click" || !Active()) return false;
    if (host == nullptr || toplevel == nullptr) {
        Report("face none");
        return true;
    }
    // ClickOnceDrawn owns the pending object and deletes it on the tick that ends the timer.
    g_timeout_add(20, ClickOnceDrawn, new PendingFaceClick{host, static_cast<GtkWidget*>(toplevel)});
    return true;
}

}  // namespace window_test
