// Putting models down on the plate: the align-to-base tool turns a model so that the face
// the user picked lies on the plate, and the put-on-plate request drops the selection onto
// it without turning.

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/view_data.h"
#include "platform/zq_assert.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"

// Lays models down on the plate, turned or unturned. Tool mode arms face picking on the draw-list
// entries, and AlignPickedFaceToBase then takes the first selected entry with a picked triangle,
// builds the face normal in scene coordinates and has RotateFromTo supply the turn that points it
// down. Both ways of laying a model down end in DropOntoPlate, which works from the entry's
// m_extent, so the bounds have to be current before it runs and are updated again after it.
glm::mat3 RotateFromTo(glm::vec3 from, glm::vec3 to) {
    from = glm::normalize(from);
    to = glm::normalize(to);
    const float d = glm::dot(from, to);
    // Directions less than about 0.1 degree apart count as equal and give no turn.
    if (d >= 0.99999845f) return glm::mat3(1.0f);
    float w;
    glm::vec3 axis;
    if (d <= -0.99999845f) {
        // Opposite directions have a cross product near zero, which names no axis, so the half
        // turn (w = 0) takes one at right angles to from: for from = (0, 0, 1) it is (0, -1, 0).
        w = 0.0f;
        axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
    } else {
        // 1 + cos and the cross product, normalised together, form the unit quaternion of the turn
        // without any trigonometry. From x to y: w = 1, axis = (0, 0, 1), both 0.7071 after the
        // division, and the first column becomes (0, 1, 0).
        w = 1.0f + d;
        axis = glm::cross(from, to);
    }
    const float length = std::sqrt(w * w + glm::dot(axis, axis));
    ZQ_ASSERT_NAMED("RotateFromTo", std::fabs(length) > 0.00001f);
    w /= length;
    axis /= length;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Column-major: m[column][row].
    glm::mat3 m;
    m[0] = glm::vec3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
    m[1] = glm::vec3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
    m[2] = glm::vec3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    return m;
}

namespace {

// The entry rests on the plate: no pending turn or move in x and y, unit scale, and a
// move in z that brings its lowest point to 0, applied about (cx, cy, cz).
void DropOntoPlate(ViewData& entry, float cx, float cy, float cz) {
    entry.m_rotation[0] = entry.m_rotation[1] = entry.m_rotation[2] = 0.0f;
    entry.m_translation[0] = entry.m_translation[1] = 0.0f;
    entry.m_scale[0] = entry.m_scale[1] = entry.m_scale[2] = 1.0f;
    // m_extent[4] is the lowest z: a model reaching down to -3.5 is raised by 3.5, one floating at
    // 2 is lowered by 2.
    entry.m_translation[2] = -entry.m_extent[4];
    ApplyModelTransform(entry, cx, cy, cz);
}

glm::vec3 ExtentCentre(const ViewData& entry) {
    const float* e = entry.m_extent;
    return {(e[0] + e[1]) / 2, (e[2] + e[3]) / 2, (e[4] + e[5]) / 2};
}

}  // namespace

void GLSence::SetAlignToBaseMode(bool on) {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_alignToBaseMode = on;
    for (ViewData* entry : m_drawList) {
        if (entry == nullptr) continue;
        entry->m_pickFaceMode = on ? 1 : 0;
        // Leaving the mode drops the picks, so a later align request cannot act on an old face.
        if (!on) entry->m_pickedTriangle = kNoPickedTriangle;
    }
}

void GLSence::AlignPickedFaceToBase() {
    if (m_modelController == nullptr) return;
    ViewData* target = nullptr;
    float corners[9] = {};
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr) continue;
        int triangle = kNoPickedTriangle;
        entry->GetPickedTriangle(triangle, corners);
        if (triangle != kNoPickedTriangle && entry->m_selected) {
            target = entry;
            break;
        }
    }
    if (target == nullptr) return;
    Model* model = m_modelController->FindModel(target->m_id);
    if (model == nullptr) return;

    float matrix[16];
    target->GetMatrix(matrix);
    const glm::mat4 m = glm::make_mat4(matrix);
    const glm::vec3 a(m * glm::vec4(glm::make_vec3(&corners[0]), 1.0f));
    const glm::vec3 b(m * glm::vec4(glm::make_vec3(&corners[3]), 1.0f));
    const glm::vec3 c(m * glm::vec4(glm::make_vec3(&corners[6]), 1.0f));
    // Taken from the transformed corners, so the normal already includes the turn and scale in the
    // entry's matrix; its sign follows the corner order.
    const glm::vec3 cross = glm::cross(b - a, c - a);
    // A face without area has no normal to turn down.
    if (!(glm::length(cross) > 0.0f)) return;
    target->m_supportReset = 1;
    const glm::vec3 normal = glm::normalize(cross);
    // Mirroring reverses the corner order, so the cross product points into the body; turning that
    // inward normal up brings the face down.
    const glm::vec3 down = target->m_mirrored ? glm::vec3(0, 0, 1) : glm::vec3(0, 0, -1);
    const glm::mat4 turn(RotateFromTo(normal, down));
    const glm::vec3 centre = ExtentCentre(*target);
    // Read from right to left: the existing matrix, then the turn about the box centre in scene
    // coordinates.
    const glm::mat4 turned =
        glm::translate(glm::mat4(1.0f), centre) * turn * glm::translate(glm::mat4(1.0f), -centre) * m;
    target->SetMatrix(glm::value_ptr(turned));
    m_modelController->UpdateModelBounds(model);

    // Read afresh, because the turn changed the box; the drop needs its new centre and lowest z.
    const glm::vec3 pivot = ExtentCentre(*target);
    DropOntoPlate(*target, pivot.x, pivot.y, pivot.z);
    m_modelController->UpdateModelBounds(model);
}

void GLSence::MoveSelectionToBase() {
    if (m_modelController == nullptr) return;
    // Advanced once before the loop, so that all the drops share one undo number; each entry's
    // step is pushed before its transform changes.
    m_modelController->AdvanceUndoStep();
    for (ViewData* entry : SelectedEntries()) {
        m_modelController->PushTransformStep(entry->m_id);
        DropOntoPlate(*entry, m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
        m_modelController->UpdateModelBounds(m_modelController->FindModel(entry->m_id));
    }
    // Refreshes m_selectionCentre after the drops, so it has to come before the copy into the
    // gizmo.
    UpdateGizmoPosition();
    m_gizmo->m_centre = glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
}
