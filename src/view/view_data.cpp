/*
 * Holds a model's parts and draws, picks and transforms them. The drawing passes multiply only
 * each part's matrix onto the current GL matrix, so the model's own matrix has to be on the stack
 * already. Picking instead combines both matrices itself, and leaves the chosen part and triangle
 * in members that the later highlight drawing reads. Pending translation, rotation and scale are
 * separate from the model matrix until ApplyModelTransform folds them in under the matrix mutex.
 * Material choice depends on selection, ghost, support-edit and display-mode state, so those must
 * be set before a draw call.
 */
#include "view/view_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "view/gl_headers.h"

std::atomic<std::uint32_t> DefaultModelColour{kInitialDefaultModelColour};

void SetIdentityMatrix(float matrix[16]) {
    // Indices 0, 5, 10 and 15 are the diagonal, the multiples of 5.
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

namespace {

// out = a x b, column-major, in double.
void MultiplyMatrices(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            // Element (r, k) of a column-major matrix sits at k * 4 + r, so this is row r of a
            // times column c of b.
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void Widen(const float in[16], double out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = in[i];
}

}  // namespace

ViewData::ViewData() {
    SetIdentityMatrix(m_pickedMatrix);
    SetIdentityMatrix(m_matrix);
    SetIdentityMatrix(m_workMatrix);
    // The default is read once here; a later change of the default leaves this model's colour
    // alone.
    m_colour = DefaultModelColour.load(std::memory_order_relaxed);
    m_baseColour = m_colour;
}

ViewData::~ViewData() {
    Destroy();
}

// Swapping with a temporary also frees the list's capacity. The picked part points into the list,
// so it is cleared too, and a second call finds nothing to delete.
void ViewData::Destroy() {
    for (DataModel* part : m_dataModels) delete part;
    std::vector<DataModel*>().swap(m_dataModels);
    m_pickedPart = nullptr;
}

void ViewData::BuildAABBTrees() {
    for (DataModel* part : m_dataModels)
        if (part != nullptr) part->BuildAABBTree();
}

void ViewData::DestroyAABBTrees() {
    for (DataModel* part : m_dataModels)
        if (part != nullptr) part->DestroyAABBTree();
}

bool ViewData::HasFlagged() const {
    return std::any_of(m_dataModels.begin(), m_dataModels.end(),
                       [](const DataModel* part) { return part != nullptr && part->m_kind != kPartMesh; });
}

bool ViewData::BoxHitsAny(const float centre[3], const float halfExtents[3]) const {
    for (const DataModel* part : m_dataModels)
        if (part != nullptr && part->m_aabbTree != nullptr && part->BoxQuery(centre, halfExtents))
            return true;
    return false;
}

bool ViewData::IsPointInside(float x, float y, float z) const {
    const float origin[3] = {x, y, z}, direction[3] = {1.0f, 0.0f, 0.0f};
    // Only the parity matters. Wrapping at 256 keeps it, since 256 is even: 257 hits become 1,
    // still odd.
    std::uint8_t hits = 0;
    for (const DataModel* part : m_dataModels) {
        if (part == nullptr) continue;
        float nearest;
        int triangle;
        hits = static_cast<std::uint8_t>(hits + part->RayQuery(origin, direction, nearest, triangle));
    }
    return (hits & 1) != 0;
}

// The parts leave the list undeleted, so their pointers must be held elsewhere; DestroyFlagged is
// the variant that frees them.
void ViewData::RemoveFlagged() {
    std::erase_if(m_dataModels,
                  [](const DataModel* part) { return part != nullptr && part->m_kind != kPartMesh; });
}

void ViewData::TransformFlagged(const float matrix[16]) {
    double p[16], own[16], pm[16];
    Widen(matrix, p);
    Widen(m_matrix, own);
    // The part's own matrix is not included here, because TransformVertices multiplies it in. The
    // product stays in double until the final narrowing to limit rounding.
    MultiplyMatrices(p, own, pm);
    float combined[16];
    for (int i = 0; i < 16; ++i) combined[i] = static_cast<float>(pm[i]);
    for (DataModel* part : m_dataModels)
        if (part != nullptr && part->m_kind != kPartMesh) part->TransformVertices(combined);
}

// ---- Drawing, materials, picking and transforms of the render data ----

namespace {

// Start value of the nearest-hit search in PickByRay, and the distance it reports when nothing was
// hit.
constexpr float kNoHit = 1e10f;

struct Rgba8 {
    std::uint8_t r, g, b, a;
};

// Red is the lowest byte: 0xFFFFCC33 gives r 51, g 204, b 255, a 255.
Rgba8 Bytes(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word & 0xff), static_cast<std::uint8_t>((word >> 8) & 0xff),
            static_cast<std::uint8_t>((word >> 16) & 0xff), static_cast<std::uint8_t>((word >> 24) & 0xff)};
}

void ToFloats(const Rgba8& c, float out[4]) {
    out[0] = c.r / 255.0f;
    out[1] = c.g / 255.0f;
    out[2] = c.b / 255.0f;
    out[3] = c.a / 255.0f;
}

glm::mat4 ToMat(const float m[16]) {
    return glm::make_mat4(m);
}

void FromMat(const glm::mat4& m, float out[16]) {
    std::memcpy(out, glm::value_ptr(m), 16 * sizeof(float));
}

void SetMaterial(GLenum face, const float colour[4], const float specular[4], float shininess) {
    glMaterialfv(face, GL_AMBIENT, colour);
    glMaterialfv(face, GL_DIFFUSE, colour);
    glMaterialfv(face, GL_SPECULAR, specular);
    glMaterialf(face, GL_SHININESS, shininess);
}

// The composition of the pending values about the centre.
glm::mat4 PendingTransform(const float translation[3], const float rotation[3], const float scale[3],
                           const glm::vec3& c) {
    const float rad = 3.14159265358979323846f / 180.0f;
    // Read from right to left: the centre moves to the origin, then scale, turns about z, y and x,
    // the way back, and the translation. With centre x 10 and scale 2, a point at x 12 goes to 2,
    // 4 and then 14.
    return glm::translate(glm::mat4(1.0f), glm::make_vec3(translation)) * glm::translate(glm::mat4(1.0f), c) *
           glm::rotate(glm::mat4(1.0f), rotation[0] * rad, glm::vec3(1, 0, 0)) *
           glm::rotate(glm::mat4(1.0f), rotation[1] * rad, glm::vec3(0, 1, 0)) *
           glm::rotate(glm::mat4(1.0f), rotation[2] * rad, glm::vec3(0, 0, 1)) *
           glm::scale(glm::mat4(1.0f), glm::make_vec3(scale)) * glm::translate(glm::mat4(1.0f), -c);
}

// Cube root of |det| of the upper 3x3: the uniform scale distances are multiplied by.
float ScaleOf(const glm::mat4& m) {
    // The absolute value lets mirrored matrices yield a positive scale. Scales (2, 2, 2) have
    // determinant 8 and give 2; (1, 1, 8) also gives 2, so uneven scaling is only averaged. The
    // result 0 marks a collapsed matrix, which PickByRay skips.
    const float det = std::fabs(glm::determinant(glm::mat3(m)));
    return det < 1e-6f ? 0.0f : std::cbrt(det);
}

}  // namespace

// The first matching case wins: parts without kind colouring are dark grey even when highlighted,
// and a highlight overrides the part's own colour. Kinds without a case, such as the overhang
// region, keep the initial yellow.
void KindColour(const DataModel& part, std::uint8_t out[4]) {
    Rgba8 c{231, 187, 11, 255};
    if (!part.m_useKindColour) {
        c = {51, 51, 51, 255};
    } else if (part.m_highlighted) {
        c = {17, 131, 224, 255};
    } else if (part.m_kind == kPartSurfaceSupport || part.m_kind == kPartEdgeSupport) {
        c = Bytes(part.m_partColour);
    } else if (part.m_kind == kPartOverhangEdge) {
        c = {1, 200, 24, 255};
    }
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Callers get a copy, so they can compute with it after the lock is released.
void ViewData::GetMatrix(float out[16]) const {
    std::lock_guard<std::mutex> lock(m_matrixMutex);
    std::memcpy(out, m_matrix, sizeof m_matrix);
}

void ViewData::SetMatrix(const float matrix[16]) {
    std::lock_guard<std::mutex> lock(m_matrixMutex);
    std::memcpy(m_matrix, matrix, sizeof m_matrix);
}

// Chooses separate front and back colours. An unselected, untinted part gets the shade colour on
// both sides, and a selected one gets the model colour in front, with red back faces outside modes
// 0 and 2.
void ViewData::ApplySolidMaterial(const DataModel* part) {
    glEnable(GL_DEPTH_TEST);
    float colour[4], shade[4], kind[4];
    ToFloats(Bytes(m_colour), colour);
    ToFloats(Bytes(m_shadeColour), shade);
    std::uint8_t kindBytes[4];
    KindColour(*part, kindBytes);
    ToFloats({kindBytes[0], kindBytes[1], kindBytes[2], kindBytes[3]}, kind);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float* front = shade;
    const float* back = shade;
    // A tinted part shows its kind colour only in support-edit mode or while selected; otherwise
    // it falls back to the shade colour.
    if (part->m_tinted) {
        if (m_supportEditMode || m_selected) front = back = kind;
    } else if (m_selected) {
        if (m_displayMode == 0) {
            // The back keeps the shade colour here, as no filled faces are drawn in this mode.
            front = colour;
        } else if (m_displayMode != 2) {
            front = colour;
            back = red;
        }
    }
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    SetMaterial(GL_FRONT, front, specular, 50.0f);
    SetMaterial(GL_BACK, back, specular, 50.0f);
}

// Turns the depth test off so the part shows through whatever is in front of it. The test stays
// off until ApplySolidMaterial or other code enables it again.
void ViewData::ApplyGhostMaterial(const DataModel* part) {
    glDisable(GL_DEPTH_TEST);
    float colour[4];
    ToFloats(Bytes(m_colour), colour);
    if (part->m_tinted && !m_supportEditMode) {
        std::uint8_t k[4];
        KindColour(*part, k);
        ToFloats({k[0], k[1], k[2], k[3]}, colour);
    }
    // Set after the kind colour may have replaced the whole colour, so the half transparency holds
    // in both cases.
    colour[3] = 0.5f;
    const float specular[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    SetMaterial(GL_FRONT_AND_BACK, colour, specular, 50.0f);
}

void ViewData::ApplyPickedFaceMaterial() const {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float colour[4] = {1.0f, 0.0f, 0.0f, 0.7f};
    const float specular[4] = {0.8f, 0.8f, 0.8f, 0.7f};
    SetMaterial(GL_FRONT_AND_BACK, colour, specular, 120.0f);
}

void ViewData::ApplyDefaultMaterial() const {
    const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    SetMaterial(GL_FRONT, colour, specular, 50.0f);
}

void ViewData::DrawPart(DataModel* part) {
    // The flags are compared as truth values, so two mirrorings cancel out: model and part both
    // mirrored draw the same way as neither.
    if ((m_mirrored != 0) == (part->m_mirrorState != 0)) {
        part->Draw();
    } else {
        part->DrawTrianglesMirrored();
    }
}

void ViewData::DrawByDisplayMode(DataModel* part) {
    if (m_displayMode == 0) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        part->DrawEdges();
    } else if (m_displayMode == 2) {
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(-1.0f, 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        part->DrawEdges();
        glDisable(GL_POLYGON_OFFSET_LINE);
        // In mode 2 ApplySolidMaterial gives a selected part the shade colour, which the edges
        // above use. Posing as mode 1 for this call gives the fill the model colour and red backs;
        // the mode must be put back before returning, as the next part reads it.
        m_displayMode = 1;
        ApplySolidMaterial(part);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        DrawPart(part);
        m_displayMode = 2;
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        DrawPart(part);
    }
}

void ViewData::DrawBuffered() {
    for (DataModel* part : m_dataModels) {
        if (part == nullptr || !part->m_visible) continue;
        // Path previews bypass the mesh buffers and materials. They use three extra lights and
        // take their material from the current GL colour, and both are switched off again so that
        // the following parts are not affected.
        if (part->m_isPathPreview) {
            part->m_highlighted = m_selected;
            for (GLenum light : {GL_LIGHT4, GL_LIGHT5, GL_LIGHT6}) glEnable(light);
            glEnable(GL_COLOR_MATERIAL);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glPushMatrix();
            glMultMatrixf(part->m_matrix);
            part->DrawLayerPreview();
            glPopMatrix();
            glDisable(GL_COLOR_MATERIAL);
            for (GLenum light : {GL_LIGHT4, GL_LIGHT5, GL_LIGHT6}) glDisable(light);
            continue;
        }
        part->CreateBuffers();
        part->CreateLineBuffers();
        // Creation comes first so that there are buffers to refill. The dirty flag is cleared only
        // after the loop, so one change reaches all the visible mesh and support parts.
        if (m_buffersDirty) {
            part->UpdateBuffers();
            part->UpdateLineBuffers();
        }
        glPushMatrix();
        glMultMatrixf(part->m_matrix);
        if (m_ghost) {
            ApplyGhostMaterial(part);
        } else {
            ApplySolidMaterial(part);
        }
        DrawByDisplayMode(part);
        glPopMatrix();
    }
    m_buffersDirty = 0;
}

void ViewData::DrawImmediate() {
    for (DataModel* part : m_dataModels) {
        if (part == nullptr || !part->m_visible) continue;
        glPushMatrix();
        glMultMatrixf(part->m_matrix);
        if (m_ghost) {
            ApplyGhostMaterial(part);
        } else {
            ApplySolidMaterial(part);
        }
        // Same mirroring rule as DrawPart, for the path without buffers.
        if ((m_mirrored != 0) == (part->m_mirrorState != 0)) {
            part->DrawImmediate();
        } else {
            part->DrawImmediateMirrored();
        }
        glPopMatrix();
    }
}

void ViewData::Draw(bool useBuffers) {
    if (useBuffers) {
        DrawBuffered();
    } else {
        DrawImmediate();
    }
    // Display mode 0 leaves polygons in line mode, which would turn whatever is drawn next into
    // wireframe.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

namespace {

// Runs one pass per part inside that part's matrix. With colour material on, glColor values set
// the ambient and diffuse material. Null parts are skipped, but m_visible is not looked at here.
template <class Pass>
void EachPartWithColourMaterial(const std::vector<DataModel*>& parts, bool colourMaterial, Pass pass) {
    if (colourMaterial) {
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    }
    for (DataModel* part : parts) {
        if (part == nullptr) continue;
        glPushMatrix();
        glMultMatrixf(part->m_matrix);
        pass(*part);
        glPopMatrix();
    }
    if (colourMaterial) glDisable(GL_COLOR_MATERIAL);
}

}  // namespace

void ViewData::DrawGroup1() {
    // For a ghost model colour material is not enabled, so glColor values do not override the
    // material in force.
    EachPartWithColourMaterial(m_dataModels, !m_ghost, [](DataModel& p) { p.DrawGroup1(); });
}
void ViewData::DrawGroup2() {
    EachPartWithColourMaterial(m_dataModels, true, [](DataModel& p) { p.DrawGroup2(); });
}
void ViewData::DrawGroup3() {
    EachPartWithColourMaterial(m_dataModels, true, [](DataModel& p) { p.DrawGroup3(); });
}
void ViewData::DrawGroup4() {
    EachPartWithColourMaterial(m_dataModels, true, [](DataModel& p) { p.DrawGroup4(); });
}

void ViewData::DrawLayerPreview() {
    const bool selected = m_selected != 0;
    EachPartWithColourMaterial(m_dataModels, true, [selected](DataModel& p) {
        {
            // The line records can be cleared from another thread, so they are counted under the
            // part's mutex. The inner braces release it before the draw call, since holding this
            // non-recursive mutex would deadlock a callee that locks it.
            std::lock_guard<std::mutex> lock(p.m_mutex);
            p.m_previewCount = static_cast<int>(p.m_lineRecords.size());
            if (p.m_previewCount > 0) p.m_highlighted = selected;
        }
        p.DrawLayerPreview();
    });
}

void ViewData::DrawOutlines(bool useBuffers) {
    if (m_displayMode != 1) return;
    const Rgba8 line = Bytes(m_lineColour);
    EachPartWithColourMaterial(m_dataModels, true, [&](DataModel& p) {
        glLineWidth(m_lineWidth);
        glColor4ub(line.r, line.g, line.b, line.a);
        // Without buffers the lines of all parts are drawn; with buffers only those of mesh parts,
        // so support parts get no outline.
        if (!useBuffers) {
            p.DrawLinesImmediate();
        } else if (p.m_kind == kPartMesh) {
            p.DrawLines();
        }
    });
}

void ViewData::DrawThickOutline(bool useBuffers) {
    // Without buffers there is no thick line: the parts are drawn in the ordinary immediate way
    // with their usual materials.
    if (!useBuffers) {
        DrawImmediate();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    float colour[4];
    ToFloats(Bytes(m_colour), colour);
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (DataModel* part : m_dataModels) {
        if (part == nullptr || !part->m_visible) continue;
        part->CreateBuffers();
        part->CreateLineBuffers();
        if (m_buffersDirty) {
            part->UpdateBuffers();
            part->UpdateLineBuffers();
        }
        SetMaterial(GL_FRONT_AND_BACK, colour, specular, 50.0f);
        // Saves all attributes so the wide line, the offset and the line mode end with this part.
        // The negative offset pulls the lines slightly towards the viewer, ahead of the surface
        // they lie on.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glLineWidth(10.0f);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(-0.02f, 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        DrawPart(part);
        glPopAttrib();
    }
    m_buffersDirty = 0;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void ViewData::DrawHeightPlane(float z) {
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The plane is translucent, so it leaves the depth buffer alone; geometry drawn later behind
    // it is not rejected because of it.
    glDepthMask(GL_FALSE);
    const Rgba8 c = Bytes(m_colour);
    // Alpha 153 of 255 is 60 percent; the alpha byte of the model colour is ignored.
    glColor4ub(c.r, c.g, c.b, 153);
    glBegin(GL_QUADS);
    // With ascending extents the corners run counter-clockwise seen from +z, so under GL's default
    // winding the back-face culling above leaves the plane visible only from above.
    glVertex3f(m_extent[0], m_extent[2], z);
    glVertex3f(m_extent[1], m_extent[2], z);
    glVertex3f(m_extent[1], m_extent[3], z);
    glVertex3f(m_extent[0], m_extent[3], z);
    glEnd();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

// Tests the segment's line against each part in that part's own frame and returns the hits summed
// over all parts. The previous pick is dropped first, so a miss leaves no picked part.
int ViewData::PickByRay(const float start[3], const float end[3], float& nearest) {
    m_pickedTriangle = 0;
    m_pickedPart = nullptr;
    float best = kNoHit;
    int hits = 0;
    float matrix[16];
    GetMatrix(matrix);
    const glm::mat4 model = ToMat(matrix);
    for (DataModel* part : m_dataModels) {
        if (part == nullptr) continue;
        // In support-edit mode the mesh neither takes the pick nor blocks the supports behind it.
        if (m_supportEditMode && part->m_kind == kPartMesh) continue;
        part->m_highlighted = 0;
        const glm::mat4 m = model * ToMat(part->m_matrix);
        const float k = ScaleOf(m);
        // A part collapsed to no volume cannot be hit, and its inverse would be NaN.
        if (k == 0.0f) continue;
        const glm::mat4 inverse = glm::inverse(m);
        // Moving both end points through the inverse, rather than the direction alone, handles
        // translation, rotation and scale together.
        const glm::vec3 s(inverse * glm::vec4(glm::make_vec3(start), 1.0f));
        const glm::vec3 e(inverse * glm::vec4(glm::make_vec3(end), 1.0f));
        const float length = glm::length(e - s);
        // Written as a negation so that a NaN length is skipped as well as a zero one.
        if (!(length > 0.0f)) continue;
        const glm::vec3 d = (e - s) / length;
        float distance = 0.0f;
        int triangle = -1;
        const int count = part->RayQuery(s.x, s.y, s.z, d.x, d.y, d.z, &distance, &triangle);
        if (count <= 0) continue;
        // The hit distance is in part units, and parts may be scaled differently. Multiplying by k
        // makes them comparable: a hit at 5 in a part scaled by 2 counts as 10.
        distance *= k;
        hits += count;
        // The strict comparison keeps the earlier part when two are equally far.
        if (distance < best) {
            best = distance;
            m_pickedPart = part;
            if (m_pickFaceMode) {
                m_pickedTriangle = triangle;
                part->GetTriangle(triangle, m_pickedVertices);
                // The matrix is copied with the corners, so GetPickedTriangle and
                // DrawPickedTriangle do not need the part itself afterwards.
                std::memcpy(m_pickedMatrix, part->m_matrix, sizeof m_pickedMatrix);
            }
        }
    }
    // Highlighted only after the loop, when the nearest part is known; the loop has already
    // cleared the highlight of the other candidates.
    if (m_supportEditMode && m_pickedPart != nullptr) m_pickedPart->m_highlighted = 1;
    nearest = best;
    return hits;
}

void ViewData::GetPickedTriangle(int& triangle, float corners[9]) const {
    const glm::mat4 m = ToMat(m_pickedMatrix);
    for (int v = 0; v < 3; ++v) {
        // Only the part matrix saved at pick time is applied, so the corners come out in the
        // model's frame, not the world's.
        const glm::vec3 p(m * glm::vec4(glm::make_vec3(&m_pickedVertices[3 * v]), 1.0f));
        corners[3 * v] = p.x;
        corners[3 * v + 1] = p.y;
        corners[3 * v + 2] = p.z;
    }
    triangle = m_pickedTriangle;
}

void TransformPointByInverse(float& x, float& y, float& z, const float matrix[16]) {
    // The w component is dropped without a division, which suits affine matrices, and the matrix
    // has to be invertible.
    const glm::vec3 p(glm::inverse(ToMat(matrix)) * glm::vec4(x, y, z, 1.0f));
    x = p.x;
    y = p.y;
    z = p.z;
}

void ViewData::WorldToModel(float& x, float& y, float& z) const {
    float matrix[16];
    GetMatrix(matrix);
    TransformPointByInverse(x, y, z, matrix);
}

// Despite its name this is a box overlap test, with a centre and half extents rather than a ray.
bool ViewData::RayHitsAny(const float centre[3], const float halfExtents[3]) const {
    return BoxHitsAny(centre, halfExtents);
}

void ViewData::SetUnflaggedAttr(bool value) {
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind == kPartMesh) part->m_visible = value;
    }
}

void ViewData::SetFlaggedVisible(bool value) {
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) part->m_visible = value;
    }
}

// Sets m_tinted, which makes the material functions consider the kind colour for support parts.
void ViewData::SetFlaggedAttrA(bool value) {
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) part->m_tinted = value;
    }
}

void ViewData::SetFlaggedAttrB(bool value) {
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) part->m_highlighted = value;
    }
}

// Frees the support parts, keeping the others, null entries included, in their order. A picked
// support part is forgotten before its deletion so the pointer does not dangle.
void ViewData::DestroyFlagged() {
    std::vector<DataModel*> kept;
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) {
            if (m_pickedPart == part) m_pickedPart = nullptr;
            delete part;
        } else {
            kept.push_back(part);
        }
    }
    m_dataModels.swap(kept);
}

// Fills the picked face in translucent red and marks the four corners of a rectangle built around
// it. It also stores the face normal, which keeps its earlier value when the function returns
// early.
void ViewData::DrawPickedTriangle() {
    if (!m_pickFaceMode || m_pickedTriangle == 0) return;
    const glm::vec3 a = glm::make_vec3(&m_pickedVertices[0]);
    const glm::vec3 b = glm::make_vec3(&m_pickedVertices[3]);
    const glm::vec3 c = glm::make_vec3(&m_pickedVertices[6]);
    const glm::vec3 ab = b - a, ac = c - a;
    const glm::vec3 cross = glm::cross(ab, ac);
    // A face without area has no normal and no side to mark.
    if (!(glm::length(ab) > 0.0f) || !(glm::length(ac) > 0.0f) || !(glm::length(cross) > 0.0f)) return;
    const glm::vec3 n = glm::normalize(glm::cross(glm::normalize(ab), glm::normalize(ac)));
    m_pickedNormal[0] = n.x;
    m_pickedNormal[1] = n.y;
    m_pickedNormal[2] = n.z;
    const glm::vec3 p = glm::normalize(ab);
    float matrix[16];
    GetMatrix(matrix);
    const float k = ScaleOf(ToMat(matrix));
    const float pa = glm::dot(p, a), pb = glm::dot(p, b), pc = glm::dot(p, c);
    // Length of the triangle's shadow along AB, which can exceed AB itself when C lies beyond one
    // end.
    const float spread = std::max({pa, pb, pc}) - std::min({pa, pb, pc});
    const float s0 = std::max(15.0f, 0.5f * spread);
    const float s1 = std::max(0.15f * (std::fabs(k) > 1e-4f ? s0 / k : s0), 15.0f);
    // The mark size is 0.3 of the spread, capped by s1, which is at least 15. Spread 20 gives
    // min(6, 15) = 6; spread 100 at scale 1 gives s0 50, s1 15 and so size 15.
    const float s = std::min(0.3f * spread, s1);
    glPushMatrix();
    glMultMatrixf(m_pickedMatrix);
    glEnable(GL_BLEND);
    ApplyPickedFaceMaterial();
    glBegin(GL_TRIANGLES);
    glNormal3f(n.x, n.y, n.z);
    glVertex3fv(&a.x);
    glVertex3fv(&b.x);
    glVertex3fv(&c.x);
    glEnd();
    // The rectangle of side A..B whose opposite side lies on the line through C along P.
    const glm::vec3 d = c + p * glm::dot(p, a - c);
    // Here e is the foot of B on that line and d the foot of A. For A (0, 0), B (10, 0) and C (3,
    // 5), d is (0, 5) and e is (10, 5); listing them as a, b, e, d walks around the outline.
    const glm::vec3 e = c + p * glm::dot(p, b - c);
    const glm::vec3 corners[4] = {a, b, e, d};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 corner = corners[i];
        const glm::vec3 toNext = corners[(i + 1) % 4] - corner;
        // Adding 3 modulo 4 steps back one corner without a negative index.
        const glm::vec3 toPrevious = corners[(i + 3) % 4] - corner;
        const float ln = glm::length(toNext), lp = glm::length(toPrevious);
        if (!(ln > 0.0f) || !(lp > 0.0f)) continue;
        const glm::vec3 u = toNext / ln, w = toPrevious / lp;
        // u and w are perpendicular unit vectors, so their sum has length sqrt(2) and the meeting
        // point lies s inside the corner on its diagonal. With the corner at the origin and s 10
        // it is (7.07, 7.07), and the two strokes end at (7.07, -2.93) and (-2.93, 7.07), just
        // past the sides.
        const glm::vec3 meet = corner + (u + w) * (s / std::sqrt(2.0f));
        glBegin(GL_LINES);
        glVertex3fv(&meet.x);
        const glm::vec3 m1 = meet - w * s;
        glVertex3fv(&m1.x);
        glEnd();
        glBegin(GL_LINES);
        glVertex3fv(&meet.x);
        const glm::vec3 m2 = meet - u * s;
        glVertex3fv(&m2.x);
        glEnd();
    }
    glDisable(GL_BLEND);
    glPopMatrix();
}

// Gives the pending transform alone; the model's current matrix is not multiplied in.
void BuildModelMatrix(const ViewData& view, float cx, float cy, float cz, float out[16]) {
    std::lock_guard<std::mutex> lock(view.MatrixMutex());
    FromMat(PendingTransform(view.m_translation, view.m_rotation, view.m_scale, {cx, cy, cz}), out);
}

void ApplyModelTransform(ViewData& view, float cx, float cy, float cz) {
    // Held over the whole read and write of the matrix, so m_matrix is accessed directly here
    // instead of through GetMatrix and SetMatrix.
    std::lock_guard<std::mutex> lock(view.MatrixMutex());
    const DataModel* first = view.FirstDataModel();
    if (first != nullptr && first->m_isPathPreview) {
        // A print task may only turn about z and move on the plate.
        view.m_rotation[0] = view.m_rotation[1] = 0.0f;
        // The limits are written back to the pending values themselves, so they also hold for
        // later calls. Only the first part is checked.
        view.m_translation[2] = 0.0f;
        view.m_scale[0] = view.m_scale[1] = view.m_scale[2] = 1.0f;
    }
    // The pending transform goes on the left, so it acts after what the matrix already holds. The
    // pending values are not reset: calling twice with a translation of 5 moves the model by 10.
    const glm::mat4 m = PendingTransform(view.m_translation, view.m_rotation, view.m_scale, {cx, cy, cz}) *
                        ToMat(view.m_matrix);
    FromMat(m, view.m_matrix);
}
