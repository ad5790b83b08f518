/*
 * Holds the render parts of a model together with its matrix, and does the picking, colouring and
 * transforming on them. Parts of kind kPartMesh are the model's own surface; the others, called
 * flagged, can be shown, tinted or removed separately. A pick carries the ray into the space of
 * each candidate part and keeps the nearest hit for GetPickedTriangle. ApplyModelTransform
 * composes the pending move, turn and scale about a centre and multiplies them onto the
 * column-major matrix, under the mutex that GetMatrix and SetMatrix also take.
 */
#include "model/view_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

std::atomic<std::uint32_t> DefaultModelColour{kInitialDefaultModelColour};

void SetIdentityMatrix(float matrix[16]) {
    // Elements 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

namespace {

// out = a x b, column-major, in double.
void MultiplyMatrices(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            // Row r of column c is at c * 4 + r. `out` must be a separate array, as the inputs are
            // still read while it is written.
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
    // The default is read once, so a later change to it reaches new views and not this one.
    m_colour = DefaultModelColour.load(std::memory_order_relaxed);
    m_baseColour = m_colour;
}

ViewData::~ViewData() {
    Destroy();
}

void ViewData::Destroy() {
    for (DataModel* part : m_dataModels) delete part;
    // Swapping with an empty vector gives the storage back too, which clear() need not do.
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

// Parts without a tree are passed over, so the answer is false until BuildAABBTrees has run.
bool ViewData::BoxHitsAny(const float centre[3], const float halfExtents[3]) const {
    for (const DataModel* part : m_dataModels)
        if (part != nullptr && part->m_aabbTree != nullptr && part->BoxQuery(centre, halfExtents))
            return true;
    return false;
}

// Counts the crossings of a ray along +x over all parts; an odd count means inside, which holds
// for closed surfaces. The 8-bit counter may wrap, because 256 is even: 257 hits leave 1, still
// odd.
bool ViewData::IsPointInside(float x, float y, float z) const {
    const float origin[3] = {x, y, z}, direction[3] = {1.0f, 0.0f, 0.0f};
    std::uint8_t hits = 0;
    for (const DataModel* part : m_dataModels) {
        if (part == nullptr) continue;
        float nearest;
        int triangle;
        hits = static_cast<std::uint8_t>(hits + part->RayQuery(origin, direction, nearest, triangle));
    }
    return (hits & 1) != 0;
}

// Takes the parts out of the list without deleting them, for when their ownership has passed
// elsewhere; DestroyFlagged is the one that deletes.
void ViewData::RemoveFlagged() {
    std::erase_if(m_dataModels,
                  [](const DataModel* part) { return part != nullptr && part->m_kind != kPartMesh; });
}

void ViewData::TransformFlagged(const float matrix[16]) {
    double p[16], own[16], pm[16];
    Widen(matrix, p);
    Widen(m_matrix, own);
    // The model's own matrix acts first and the given one after it. The product is written into
    // the vertices, so a second call moves them again.
    MultiplyMatrices(p, own, pm);
    float combined[16];
    for (int i = 0; i < 16; ++i) combined[i] = static_cast<float>(pm[i]);
    for (DataModel* part : m_dataModels)
        if (part != nullptr && part->m_kind != kPartMesh) part->TransformVertices(combined);
}

// ---- Colours, picking and transforms of the render data ----

namespace {

// Also what PickByRay hands back as the distance when nothing is hit.
constexpr float kNoHit = 1e10f;

glm::mat4 ToMat(const float m[16]) {
    return glm::make_mat4(m);
}

void FromMat(const glm::mat4& m, float out[16]) {
    std::memcpy(out, glm::value_ptr(m), 16 * sizeof(float));
}

// The composition of the pending values about the centre.
glm::mat4 PendingTransform(const float translation[3], const float rotation[3], const float scale[3],
                           const glm::vec3& c) {
    const float rad = 3.14159265358979323846f / 180.0f;
    // Read from right to left: centre to the origin, scale, turn about z, y and x, back to the
    // centre, then move. With scale 2 and the centre at x 10, a point at 12 goes to 2, 4 and then
    // 14.
    return glm::translate(glm::mat4(1.0f), glm::make_vec3(translation)) * glm::translate(glm::mat4(1.0f), c) *
           glm::rotate(glm::mat4(1.0f), rotation[0] * rad, glm::vec3(1, 0, 0)) *
           glm::rotate(glm::mat4(1.0f), rotation[1] * rad, glm::vec3(0, 1, 0)) *
           glm::rotate(glm::mat4(1.0f), rotation[2] * rad, glm::vec3(0, 0, 1)) *
           glm::scale(glm::mat4(1.0f), glm::make_vec3(scale)) * glm::translate(glm::mat4(1.0f), -c);
}

// The cube root of the volume change, so scales of 2, 2, 2 give 8 and then 2. The absolute value
// lets a mirrored matrix pass, and a near-zero volume returns exactly 0, which PickByRay tests
// for.
float ScaleOf(const glm::mat4& m) {
    const float det = std::fabs(glm::determinant(glm::mat3(m)));
    return det < 1e-6f ? 0.0f : std::cbrt(det);
}

}  // namespace

// Red is the lowest byte: 0xFF102030 gives red 0x30, green 0x20, blue 0x10 and alpha 0xFF.
Rgba8 ColourBytes(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word & 0xff), static_cast<std::uint8_t>((word >> 8) & 0xff),
            static_cast<std::uint8_t>((word >> 16) & 0xff), static_cast<std::uint8_t>((word >> 24) & 0xff)};
}

void ColourFloats(const Rgba8& c, float out[4]) {
    out[0] = c.r / 255.0f;
    out[1] = c.g / 255.0f;
    out[2] = c.b / 255.0f;
    out[3] = c.a / 255.0f;
}

float UniformScale(const float matrix[16]) {
    return ScaleOf(ToMat(matrix));
}

// The order of the tests is the precedence: a part that does not use its kind colour is grey even
// when highlighted, and highlighting wins over the support colours.
void KindColour(const DataModel& part, std::uint8_t out[4]) {
    Rgba8 c{231, 187, 11, 255};
    if (!part.m_useKindColour) {
        c = {51, 51, 51, 255};
    } else if (part.m_highlighted) {
        c = {17, 131, 224, 255};
    } else if (part.m_kind == kPartSurfaceSupport || part.m_kind == kPartEdgeSupport) {
        c = ColourBytes(part.m_partColour);
    } else if (part.m_kind == kPartOverhangEdge) {
        c = {1, 200, 24, 255};
    }
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void ViewData::GetMatrix(float out[16]) const {
    std::lock_guard<std::mutex> lock(m_matrixMutex);
    std::memcpy(out, m_matrix, sizeof m_matrix);
}

void ViewData::SetMatrix(const float matrix[16]) {
    std::lock_guard<std::mutex> lock(m_matrixMutex);
    std::memcpy(m_matrix, matrix, sizeof m_matrix);
}

// The offset is combined here and never written into m_matrix, so picking, which reads GetMatrix,
// does not see it.
void ViewData::GetDrawMatrix(float out[16]) const {
    std::lock_guard<std::mutex> lock(m_matrixMutex);
    if (!m_hasDrawOffset) {
        std::memcpy(out, m_matrix, sizeof m_matrix);
        return;
    }
    // Column-major, as the model matrix: out = offset x matrix.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m_drawOffset[k * 4 + r] * m_matrix[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Null switches the offset off; the old values stay stored but are not used.
void ViewData::SetDrawOffset(const float offset[16]) {
    std::lock_guard<std::mutex> lock(m_matrixMutex);
    m_hasDrawOffset = offset != nullptr;
    if (offset) std::memcpy(m_drawOffset, offset, sizeof m_drawOffset);
}

// Returns the hits summed over the tested parts, while `nearest` and the picked part describe the
// closest one alone.
int ViewData::PickByRay(const float start[3], const float end[3], float& nearest) {
    m_pickedTriangle = kNoPickedTriangle;
    m_pickedPart = nullptr;
    float best = kNoHit;
    int hits = 0;
    float matrix[16];
    GetMatrix(matrix);
    const glm::mat4 model = ToMat(matrix);
    for (DataModel* part : m_dataModels) {
        if (part == nullptr) continue;
        if (m_supportEditMode && part->m_kind == kPartMesh) continue;
        // Cleared before the tests below can skip the part, so a highlight from an earlier pick
        // does not linger on one this ray misses.
        part->m_highlighted = 0;
        const glm::mat4 m = model * ToMat(part->m_matrix);
        const float k = ScaleOf(m);
        // A part collapsed to no volume cannot be hit, and its inverse would be NaN.
        if (k == 0.0f) continue;
        const glm::mat4 inverse = glm::inverse(m);
        const glm::vec3 s(inverse * glm::vec4(glm::make_vec3(start), 1.0f));
        const glm::vec3 e(inverse * glm::vec4(glm::make_vec3(end), 1.0f));
        const float length = glm::length(e - s);
        // Written as a negation so that a NaN length is skipped along with a ray whose ends
        // coincide.
        if (!(length > 0.0f)) continue;
        const glm::vec3 d = (e - s) / length;
        float distance = 0.0f;
        int triangle = -1;
        const int count = part->RayQuery(s.x, s.y, s.z, d.x, d.y, d.z, &distance, &triangle);
        if (count <= 0) continue;
        // The tree measured in the part's own units: 5 there at scale 2 is 10 outside. Without
        // this, parts of different scale could not be compared.
        distance *= k;
        hits += count;
        if (distance < best) {
            best = distance;
            m_pickedPart = part;
            if (m_pickFaceMode) {
                m_pickedTriangle = triangle;
                part->GetTriangle(triangle, m_pickedVertices);
                // The part's matrix alone, without the model's, so GetPickedTriangle returns
                // corners in model space.
                std::memcpy(m_pickedMatrix, part->m_matrix, sizeof m_pickedMatrix);
            }
        }
    }
    if (m_supportEditMode && m_pickedPart != nullptr) m_pickedPart->m_highlighted = 1;
    nearest = best;
    return hits;
}

// Check `triangle` first: after a miss it is kNoPickedTriangle while the corners still come from
// an earlier pick.
void ViewData::GetPickedTriangle(int& triangle, float corners[9]) const {
    const glm::mat4 m = ToMat(m_pickedMatrix);
    for (int v = 0; v < 3; ++v) {
        const glm::vec3 p(m * glm::vec4(glm::make_vec3(&m_pickedVertices[3 * v]), 1.0f));
        corners[3 * v] = p.x;
        corners[3 * v + 1] = p.y;
        corners[3 * v + 2] = p.z;
    }
    triangle = m_pickedTriangle;
}

// The matrix must be invertible; a scale of zero has no inverse.
void TransformPointByInverse(float& x, float& y, float& z, const float matrix[16]) {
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

// Takes a box, not a ray, and answers as BoxHitsAny does.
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

void ViewData::SetFlaggedAttrA(bool value) {
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) part->m_tinted = value;
    }
}

// Writes the same highlight that PickByRay clears and sets, so the later of the two calls decides.
void ViewData::SetFlaggedAttrB(bool value) {
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) part->m_highlighted = value;
    }
}

void ViewData::DestroyFlagged() {
    std::vector<DataModel*> kept;
    for (DataModel* part : m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh) {
            // Reset before the delete, or the last pick would point at freed memory.
            if (m_pickedPart == part) m_pickedPart = nullptr;
            delete part;
        } else {
            kept.push_back(part);
        }
    }
    m_dataModels.swap(kept);
}

// Gives the pending transform by itself, without the model's matrix, and changes nothing in the
// view.
void BuildModelMatrix(const ViewData& view, float cx, float cy, float cz, float out[16]) {
    std::lock_guard<std::mutex> lock(view.MatrixMutex());
    FromMat(PendingTransform(view.m_translation, view.m_rotation, view.m_scale, {cx, cy, cz}), out);
}

// The pending values are not reset here, so a second call applies them again unless the caller
// clears them. The matrix is written directly because SetMatrix would lock the mutex already held.
void ApplyModelTransform(ViewData& view, float cx, float cy, float cz) {
    std::lock_guard<std::mutex> lock(view.MatrixMutex());
    const DataModel* first = view.FirstDataModel();
    if (first != nullptr && first->m_isPathPreview) {
        // A print task may only turn about z and move on the plate.
        view.m_rotation[0] = view.m_rotation[1] = 0.0f;
        view.m_translation[2] = 0.0f;
        view.m_scale[0] = view.m_scale[1] = view.m_scale[2] = 1.0f;
    }
    const glm::mat4 m = PendingTransform(view.m_translation, view.m_rotation, view.m_scale, {cx, cy, cz}) *
                        ToMat(view.m_matrix);
    FromMat(m, view.m_matrix);
}
