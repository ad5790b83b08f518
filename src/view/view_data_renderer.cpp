/*
 * Draws the parts of one view with fixed-function OpenGL, taking the part list and the settings
 * from the shared m_view. Draw chooses between the buffered and the immediate path; both skip null
 * and hidden parts, push the part's matrix, set a ghost or solid material and then emit geometry.
 * The group, preview and outline passes run through one helper that lets glColor drive the
 * material instead. State passes between calls: the material setters switch the depth test, and
 * m_buffersDirty is consumed by the first buffered pass, so the order of passes matters.
 */
#include "view/view_data_renderer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "view/data_model_renderer.h"
#include "view/gl_headers.h"

namespace {

void SetMaterial(GLenum face, const float colour[4], const float specular[4], float shininess) {
    glMaterialfv(face, GL_AMBIENT, colour);
    glMaterialfv(face, GL_DIFFUSE, colour);
    glMaterialfv(face, GL_SPECULAR, specular);
    glMaterialf(face, GL_SHININESS, shininess);
}

// An unselected model keeps its own hue, half-way to a mid grey: so it stands apart from the
// grey plate and background of every colour scheme, and from the selection, which shows the
// colour in full.
void UnselectedColour(const float colour[4], float out[4]) {
    // Maps a channel from 0..1 into 0.25..0.75: full red (1, 0, 0) becomes (0.75, 0.25, 0.25).
    // Alpha is copied unchanged.
    for (int i = 0; i < 3; ++i) out[i] = 0.5f * colour[i] + 0.25f;
    out[3] = colour[3];
}

}  // namespace

// Both sides start as the shade colour and the cases below override that. A tinted part takes its
// kind colour in support edit mode or when selected, otherwise it stays at shade. An untinted part
// is muted when unselected; when selected, mode 0 colours the front only, mode 2 keeps shade on
// both sides, and other modes give a coloured front with a red back, which makes inward-facing
// triangles stand out.
void ViewDataRenderer::ApplySolidMaterial(const DataModel* part) {
    // ApplyGhostMaterial turns the depth test off and does not restore it, so a solid part drawn
    // after a ghost one depends on this line.
    glEnable(GL_DEPTH_TEST);
    float colour[4], shade[4], kind[4];
    ColourFloats(ColourBytes(m_view.m_colour), colour);
    ColourFloats(ColourBytes(m_view.m_shadeColour), shade);
    std::uint8_t kindBytes[4];
    KindColour(*part, kindBytes);
    ColourFloats({kindBytes[0], kindBytes[1], kindBytes[2], kindBytes[3]}, kind);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float unselected[4];
    UnselectedColour(colour, unselected);
    const float* front = shade;
    const float* back = shade;
    if (part->m_tinted) {
        if (m_view.m_supportEditMode || m_view.m_selected) front = back = kind;
    } else if (!m_view.m_selected) {
        front = back = unselected;
    } else {
        if (m_view.m_displayMode == 0) {
            front = colour;
        } else if (m_view.m_displayMode != 2) {
            front = colour;
            back = red;
        }
    }
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    SetMaterial(GL_FRONT, front, specular, 50.0f);
    SetMaterial(GL_BACK, back, specular, 50.0f);
}

void ViewDataRenderer::ApplyGhostMaterial(const DataModel* part) {
    glDisable(GL_DEPTH_TEST);
    float colour[4];
    ColourFloats(ColourBytes(m_view.m_colour), colour);
    // Here support edit mode suppresses the kind colour, the reverse of its effect in
    // ApplySolidMaterial.
    if (part->m_tinted && !m_view.m_supportEditMode) {
        std::uint8_t k[4];
        KindColour(*part, k);
        ColourFloats({k[0], k[1], k[2], k[3]}, colour);
    }
    // Set after the colour is chosen, so both sources end at half opacity. Blending itself is not
    // enabled here; the alpha has an effect only while GL_BLEND is on.
    colour[3] = 0.5f;
    const float specular[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    SetMaterial(GL_FRONT_AND_BACK, colour, specular, 50.0f);
}

void ViewDataRenderer::ApplyPickedFaceMaterial() const {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float colour[4] = {1.0f, 0.0f, 0.0f, 0.7f};
    const float specular[4] = {0.8f, 0.8f, 0.8f, 0.7f};
    SetMaterial(GL_FRONT_AND_BACK, colour, specular, 120.0f);
}

void ViewDataRenderer::ApplyDefaultMaterial() const {
    const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    SetMaterial(GL_FRONT, colour, specular, 50.0f);
}

void ViewDataRenderer::DrawPart(DataModel* part) {
    // A mirrored view and a mirrored part cancel out, so the mirrored variant is drawn only when
    // exactly one flag is set. Comparing with zero first makes differing nonzero values count as
    // equal.
    if ((m_view.m_mirrored != 0) == (part->m_mirrorState != 0)) {
        DataModelRenderer(*part).Draw();
    } else {
        DataModelRenderer(*part).DrawTrianglesMirrored();
    }
}

// Expects the material to be set already. Modes 0 and 1 leave their polygon mode behind, which
// Draw resets at its end.
void ViewDataRenderer::DrawByDisplayMode(DataModel* part) {
    if (m_view.m_displayMode == 0) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        DataModelRenderer(*part).DrawEdges();
    } else if (m_view.m_displayMode == 2) {
        // The negative factor pulls the lines towards the viewer in proportion to the depth slope
        // of the polygon, so the fill drawn afterwards does not cover them.
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(-1.0f, 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        DataModelRenderer(*part).DrawEdges();
        glDisable(GL_POLYGON_OFFSET_LINE);
        // ApplySolidMaterial reads m_displayMode, and mode 2 would give the fill the shade colour
        // used for the edges. Posing as mode 1 yields the coloured front and red back; the value
        // must be put back before the next part is drawn.
        m_view.m_displayMode = 1;
        ApplySolidMaterial(part);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        DrawPart(part);
        m_view.m_displayMode = 2;
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        DrawPart(part);
    }
}

void ViewDataRenderer::DrawBuffered() {
    for (DataModel* part : m_view.m_dataModels) {
        if (part == nullptr || !part->m_visible) continue;
        if (part->m_isPathPreview) {
            part->m_highlighted = m_view.m_selected;
            // These three lights and the colour tracking serve the path preview alone. Tracking
            // must be off again before the next part, because while it is on glMaterial cannot
            // change the ambient and diffuse colours.
            for (GLenum light : {GL_LIGHT4, GL_LIGHT5, GL_LIGHT6}) glEnable(light);
            glEnable(GL_COLOR_MATERIAL);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glPushMatrix();
            glMultMatrixf(part->m_matrix);
            DataModelRenderer(*part).DrawLayerPreview();
            glPopMatrix();
            glDisable(GL_COLOR_MATERIAL);
            for (GLenum light : {GL_LIGHT4, GL_LIGHT5, GL_LIGHT6}) glDisable(light);
            continue;
        }
        DataModelRenderer(*part).CreateBuffers();
        DataModelRenderer(*part).CreateLineBuffers();
        if (m_view.m_buffersDirty) {
            DataModelRenderer(*part).UpdateBuffers();
            DataModelRenderer(*part).UpdateLineBuffers();
        }
        glPushMatrix();
        glMultMatrixf(part->m_matrix);
        if (m_view.m_ghost) {
            ApplyGhostMaterial(part);
        } else {
            ApplySolidMaterial(part);
        }
        DrawByDisplayMode(part);
        glPopMatrix();
    }
    // Cleared after the loop, since clearing it at the first part would leave the following parts
    // with outdated buffers.
    m_view.m_buffersDirty = 0;
}

void ViewDataRenderer::DrawImmediate() {
    for (DataModel* part : m_view.m_dataModels) {
        if (part == nullptr || !part->m_visible) continue;
        glPushMatrix();
        glMultMatrixf(part->m_matrix);
        if (m_view.m_ghost) {
            ApplyGhostMaterial(part);
        } else {
            ApplySolidMaterial(part);
        }
        if ((m_view.m_mirrored != 0) == (part->m_mirrorState != 0)) {
            DataModelRenderer(*part).DrawImmediate();
        } else {
            DataModelRenderer(*part).DrawImmediateMirrored();
        }
        glPopMatrix();
    }
}

void ViewDataRenderer::Draw(bool useBuffers) {
    if (useBuffers) {
        DrawBuffered();
    } else {
        DrawImmediate();
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

namespace {

// Runs the pass once for each non-null part, inside that part's matrix. It does not look at
// m_visible, so a pass that must leave out hidden parts has to test for that itself.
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

void ViewDataRenderer::DrawGroup1() {
    // A ghost view keeps colour tracking off, so glColor calls in the pass do not replace the
    // current material.
    EachPartWithColourMaterial(m_view.m_dataModels, !m_view.m_ghost,
                               [](DataModel& p) { DataModelRenderer(p).DrawGroup1(); });
}
void ViewDataRenderer::DrawGroup2() {
    EachPartWithColourMaterial(m_view.m_dataModels, true,
                               [](DataModel& p) { DataModelRenderer(p).DrawGroup2(); });
}
void ViewDataRenderer::DrawGroup3() {
    EachPartWithColourMaterial(m_view.m_dataModels, true,
                               [](DataModel& p) { DataModelRenderer(p).DrawGroup3(); });
}
void ViewDataRenderer::DrawGroup4() {
    EachPartWithColourMaterial(m_view.m_dataModels, true,
                               [](DataModel& p) { DataModelRenderer(p).DrawGroup4(); });
}

void ViewDataRenderer::DrawLayerPreview() {
    const bool selected = m_view.m_selected != 0;
    EachPartWithColourMaterial(m_view.m_dataModels, true, [selected](DataModel& p) {
        {
            // The lock covers only the size of m_lineRecords and the two fields derived from it.
            // It is released before drawing, so the mutex is not held during the GL calls. An
            // empty preview leaves m_highlighted as it was.
            std::lock_guard<std::mutex> lock(p.m_mutex);
            p.m_previewCount = static_cast<int>(p.m_lineRecords.size());
            if (p.m_previewCount > 0) p.m_highlighted = selected;
        }
        DataModelRenderer(p).DrawLayerPreview();
    });
}

void ViewDataRenderer::DrawOutlines(bool useBuffers) {
    if (m_view.m_displayMode != 1) return;
    const Rgba8 line = ColourBytes(m_view.m_lineColour);
    EachPartWithColourMaterial(m_view.m_dataModels, true, [&](DataModel& p) {
        glLineWidth(m_view.m_lineWidth);
        glColor4ub(line.r, line.g, line.b, line.a);
        // The immediate path draws lines for parts of any kind, the buffered one just for meshes.
        if (!useBuffers) {
            DataModelRenderer(p).DrawLinesImmediate();
        } else if (p.m_kind == kPartMesh) {
            DataModelRenderer(p).DrawLines();
        }
    });
}

void ViewDataRenderer::DrawThickOutline(bool useBuffers) {
    if (!useBuffers) {
        DrawImmediate();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    float colour[4];
    ColourFloats(ColourBytes(m_view.m_colour), colour);
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (DataModel* part : m_view.m_dataModels) {
        if (part == nullptr || !part->m_visible) continue;
        DataModelRenderer(*part).CreateBuffers();
        DataModelRenderer(*part).CreateLineBuffers();
        if (m_view.m_buffersDirty) {
            DataModelRenderer(*part).UpdateBuffers();
            DataModelRenderer(*part).UpdateLineBuffers();
        }
        SetMaterial(GL_FRONT_AND_BACK, colour, specular, 50.0f);
        // Saves line width, offset and polygon mode, so the wide lines do not leak into the next
        // part.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glLineWidth(10.0f);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(-0.02f, 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        DrawPart(part);
        glPopAttrib();
    }
    m_view.m_buffersDirty = 0;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void ViewDataRenderer::DrawHeightPlane(float z) {
    // The four groups cover the culling and blending switches, the depth mask, the blend function
    // and the cull side changed below.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    // With ascending extents the corners run counter-clockwise seen from +z, so under the default
    // winding the plane shows from above only.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The translucent plane is tested against depth but leaves none, so it cannot hide what is
    // drawn behind it later.
    glDepthMask(GL_FALSE);
    const Rgba8 c = ColourBytes(m_view.m_colour);
    // 153 of 255 is an opacity of 0.6; the alpha of m_colour is ignored.
    glColor4ub(c.r, c.g, c.b, 153);
    glBegin(GL_QUADS);
    glVertex3f(m_view.m_extent[0], m_view.m_extent[2], z);
    glVertex3f(m_view.m_extent[1], m_view.m_extent[2], z);
    glVertex3f(m_view.m_extent[1], m_view.m_extent[3], z);
    glVertex3f(m_view.m_extent[0], m_view.m_extent[3], z);
    glEnd();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

void ViewDataRenderer::DrawPickedTriangle() {
    if (!m_view.m_pickFaceMode || m_view.m_pickedTriangle == kNoPickedTriangle) return;
    const glm::vec3 a = glm::make_vec3(&m_view.m_pickedVertices[0]);
    const glm::vec3 b = glm::make_vec3(&m_view.m_pickedVertices[3]);
    const glm::vec3 c = glm::make_vec3(&m_view.m_pickedVertices[6]);
    const glm::vec3 ab = b - a, ac = c - a;
    const glm::vec3 cross = glm::cross(ab, ac);
    // A face without area has no normal and no side to mark.
    if (!(glm::length(ab) > 0.0f) || !(glm::length(ac) > 0.0f) || !(glm::length(cross) > 0.0f)) return;
    const glm::vec3 n = glm::normalize(glm::cross(glm::normalize(ab), glm::normalize(ac)));
    // The normal is stored in the frame of the picked vertices, before m_pickedMatrix. It is
    // written only on this path, so an early return above leaves the previous value.
    m_view.m_pickedNormal[0] = n.x;
    m_view.m_pickedNormal[1] = n.y;
    m_view.m_pickedNormal[2] = n.z;
    const glm::vec3 p = glm::normalize(ab);
    float matrix[16];
    m_view.GetMatrix(matrix);
    const float k = UniformScale(matrix);
    const float pa = glm::dot(p, a), pb = glm::dot(p, b), pc = glm::dot(p, c);
    const float spread = std::max({pa, pb, pc}) - std::min({pa, pb, pc});
    const float s0 = std::max(15.0f, 0.5f * spread);
    // Marker size shrinks as the view scale grows, but not below 15; a scale near zero skips the
    // division. With a spread of 200, s0 is 100: at scale 0.5 this gives 0.15 * 200 = 30, at scale
    // 2 it gives 7.5, raised to 15. The next line caps the result at 0.3 of the spread, so a
    // spread of 10 gets marks of 3.
    const float s1 = std::max(0.15f * (std::fabs(k) > 1e-4f ? s0 / k : s0), 15.0f);
    const float s = std::min(0.3f * spread, s1);
    glPushMatrix();
    glMultMatrixf(m_view.m_pickedMatrix);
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
    // For A (0,0), B (200,0) and C (50,80), D is (0,80) and E is (200,80).
    const glm::vec3 e = c + p * glm::dot(p, b - c);
    const glm::vec3 corners[4] = {a, b, e, d};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 corner = corners[i];
        const glm::vec3 toNext = corners[(i + 1) % 4] - corner;
        const glm::vec3 toPrevious = corners[(i + 3) % 4] - corner;
        const float ln = glm::length(toNext), lp = glm::length(toPrevious);
        if (!(ln > 0.0f) || !(lp > 0.0f)) continue;
        const glm::vec3 u = toNext / ln, w = toPrevious / lp;
        // Adjacent sides are perpendicular, so this point lies s / sqrt(2) inwards from both. Each
        // arm is s long and therefore crosses its side: with s = 15 at corner (0,0) the arms meet
        // at about (10.6, 10.6) and end at (10.6, -4.4) and (-4.4, 10.6).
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
