#include "view/view_data_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "gl_fixture.h"
#include "model/t_model.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

// A closed box part, 12 outward triangles, with its pick tree.
DataModel* BoxPart(float x0, float y0, float z0, float x1, float y1, float z1) {
    auto* part = new DataModel();
    const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const std::uint32_t t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                    {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    part->Resize(8, 12);
    for (int v = 0; v < 8; ++v) {
        for (int k = 0; k < 3; ++k) {
            part->m_vertices[3 * v + k] = c[v][k];
            part->m_normals[3 * v + k] = k == 2 ? (c[v][2] > z0 ? 1.0f : -1.0f) : 0.0f;
        }
    }
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k < 3; ++k) {
            part->m_indices[3 * i + k] = t[i][k];
            part->m_mirroredIndices[3 * i + k] = t[i][2 - k];
        }
    }
    part->BuildEdgeIndices();
    part->BuildAABBTree();
    return part;
}

TEST(ViewDataPick, NearestPartDistanceAndFace) {
    ViewData view;
    view.m_dataModels.push_back(BoxPart(0, 0, 0, 10, 10, 10));
    DataModel* support = BoxPart(0, 0, -5, 10, 10, -1);
    support->m_kind = kPartOverhangRegion;
    view.m_dataModels.push_back(support);
    // The model is scaled by 2: distances come back in world units.
    view.m_matrix[0] = view.m_matrix[5] = view.m_matrix[10] = 2.0f;
    const float start[3] = {6, 4, 100}, end[3] = {6, 4, -100};  // off the diagonals
    float nearest = 0;
    EXPECT_EQ(view.PickByRay(start, end, nearest), 4);
    EXPECT_NEAR(nearest, 80.0f, 1e-3f);
    EXPECT_EQ(view.m_pickedPart, view.m_dataModels[0]);
    EXPECT_EQ(view.m_pickedTriangle, kNoPickedTriangle) << "faces are recorded in face mode only";
    view.m_pickFaceMode = 1;
    view.PickByRay(start, end, nearest);
    EXPECT_TRUE(view.m_pickedTriangle == 2 || view.m_pickedTriangle == 3);
    EXPECT_FLOAT_EQ(view.m_pickedVertices[2], 10.0f);
    int triangle = 0;
    float corners[9];
    view.GetPickedTriangle(triangle, corners);
    EXPECT_EQ(triangle, view.m_pickedTriangle);
    // Support editing ignores the mesh and highlights the nearest support part only.
    view.m_supportEditMode = 1;
    EXPECT_EQ(view.PickByRay(start, end, nearest), 2);
    EXPECT_EQ(view.m_pickedPart, support);
    EXPECT_TRUE(support->m_highlighted);
    const float away[3] = {50, 50, 100}, awayEnd[3] = {50, 50, -100};
    EXPECT_EQ(view.PickByRay(away, awayEnd, nearest), 0);
    EXPECT_FLOAT_EQ(nearest, 1e10f);
    EXPECT_EQ(view.m_pickedPart, nullptr);
}

// A flat model (no height) and a part scaled to nothing give no NaN.
TEST(ViewDataPick, FlatAndCollapsedPartsStayFinite) {
    ViewData view;
    view.m_dataModels.push_back(BoxPart(0, 0, 0, 10, 10, 0));
    DataModel* collapsed = BoxPart(0, 0, 0, 10, 10, 10);
    collapsed->m_matrix[10] = 0.0f;
    view.m_dataModels.push_back(collapsed);
    const float start[3] = {3, 6, 50}, end[3] = {3, 6, -50};
    float nearest = 0;
    const int hits = view.PickByRay(start, end, nearest);
    EXPECT_GE(hits, 1);
    EXPECT_TRUE(std::isfinite(nearest));
    EXPECT_NEAR(nearest, 50.0f, 1e-3f);
    EXPECT_EQ(view.m_pickedPart, view.m_dataModels[0]);
    const float same[3] = {3, 6, 50};
    EXPECT_EQ(view.PickByRay(start, same, nearest), 0) << "a ray without length";
}

TEST(ViewDataTransforms, PendingValuesFoldIntoTheMatrix) {
    ViewData view;
    view.m_rotation[2] = 90.0f;
    view.m_translation[0] = 5.0f;
    view.m_scale[0] = view.m_scale[1] = view.m_scale[2] = 2.0f;
    float built[16];
    BuildModelMatrix(view, 1, 0, 0, built);
    ApplyModelTransform(view, 1, 0, 0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(view.m_matrix[i], built[i], 1e-6f);
    // (2, 0, 0) about (1, 0, 0): scaled to 2 away, turned onto +y, moved by 5 in x.
    float x = 2, y = 0, z = 0;
    const float* m = view.m_matrix;
    const float wx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float wy = m[1] * x + m[5] * y + m[9] * z + m[13];
    EXPECT_NEAR(wx, 6.0f, 1e-5f);
    EXPECT_NEAR(wy, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(view.m_rotation[2], 90.0f) << "the callers reset the pending values";
    TransformPointByInverse(x = wx, y = wy, z, view.m_matrix);
    EXPECT_NEAR(x, 2.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
}

TEST(ViewDataTransforms, PrintTaskPreviewTurnsOnlyAboutZ) {
    ViewData view;
    auto* preview = new DataModel();
    preview->m_isPathPreview = 1;
    view.m_dataModels.push_back(preview);
    view.m_rotation[0] = 30.0f;
    view.m_rotation[2] = 90.0f;
    view.m_scale[0] = view.m_scale[1] = view.m_scale[2] = 2.0f;
    view.m_translation[0] = 4.0f;
    view.m_translation[1] = 3.0f;
    view.m_translation[2] = 7.0f;
    ApplyModelTransform(view, 0, 0, 0);
    const float* m = view.m_matrix;
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[1], 1.0f, 1e-6f) << "x turns onto y, unscaled";
    EXPECT_NEAR(m[10], 1.0f, 1e-6f) << "no turn about x";
    EXPECT_NEAR(m[12], 4.0f, 1e-6f);
    EXPECT_NEAR(m[13], 3.0f, 1e-6f);
    EXPECT_NEAR(m[14], 0.0f, 1e-6f) << "no lift";
}

TEST(ViewDataSupports, BulkFlagsAndDestroy) {
    ViewData view;
    view.m_dataModels.push_back(BoxPart(0, 0, 0, 1, 1, 1));
    DataModel* a = BoxPart(0, 0, 0, 1, 1, 1);
    a->m_kind = kPartSurfaceSupport;
    view.m_dataModels.push_back(a);
    view.SetFlaggedAttrA(true);
    view.SetFlaggedAttrB(true);
    view.SetUnflaggedAttr(false);
    EXPECT_TRUE(a->m_tinted);
    EXPECT_TRUE(a->m_highlighted);
    EXPECT_FALSE(view.m_dataModels[0]->m_visible);
    EXPECT_FALSE(view.m_dataModels[0]->m_tinted);
    const float centre[3] = {0.5f, 0.5f, 1.0f}, half[3] = {0.2f, 0.2f, 0.2f};
    EXPECT_TRUE(view.RayHitsAny(centre, half));
    view.DestroyFlagged();
    EXPECT_EQ(view.GetDataModelSize(), 1);
    EXPECT_FALSE(view.HasFlagged());
}

TEST(ViewDataKinds, KindColourTable) {
    DataModel part;
    std::uint8_t c[4];
    part.m_kind = kPartOverhangRegion;
    KindColour(part, c);
    EXPECT_EQ(c[0], 231);
    part.m_kind = kPartOverhangEdge;
    KindColour(part, c);
    EXPECT_EQ(c[1], 200);
    part.m_kind = kPartSurfaceSupport;
    part.m_partColour = 0xFF102030;
    KindColour(part, c);
    EXPECT_EQ(c[0], 0x30);
    EXPECT_EQ(c[2], 0x10);
    part.m_highlighted = 1;
    KindColour(part, c);
    EXPECT_EQ(c[2], 224);
    part.m_useKindColour = 0;
    KindColour(part, c);
    EXPECT_EQ(c[0], 51);
}

// A worker places the model while the main thread picks it.
TEST(ViewDataThreads, TransformOnAWorkerWhilePicking) {
    ViewData view;
    view.m_dataModels.push_back(BoxPart(0, 0, 0, 10, 10, 10));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard<std::mutex> lock(view.MatrixMutex());
                view.m_translation[0] = 0.01f;
            }
            ApplyModelTransform(view, 5, 5, 5);
        }
        done = true;
    });
    const float start[3] = {5, 5, 100}, end[3] = {5, 5, -100};
    while (!done) {
        float nearest = 0;
        view.PickByRay(start, end, nearest);
        EXPECT_TRUE(std::isfinite(nearest));
    }
    worker.join();
    float m[16];
    view.GetMatrix(m);
    EXPECT_NEAR(m[12], 2.0f, 1e-3f);
}

// Lit from the eye with a pure diffuse light: a face towards the light shows its material.
class ViewDataPicture : public GLSuite {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, kWidth, 0, kHeight, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        const float none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, direction[4] = {0, 0, 1, 0};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        m_view.m_dataModels.push_back(BoxPart(10, 10, 0, 60, 60, 10));
    }
    void TearDown() override {
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        m_view.Destroy();
    }
    ViewData m_view;
};

// Unselected, a model keeps its hue half-way to a mid grey (c / 2 + 64); selected, it shows
// its colour in full.
TEST_F(ViewDataPicture, GreyedColourWhenUnselectedFullColourWhenSelected) {
    ViewDataRenderer(m_view).Draw(true);
    Rgba p = PixelAt(35, 35);
    EXPECT_NEAR(p[0], 89, 1);
    EXPECT_NEAR(p[1], 166, 1);
    EXPECT_NEAR(p[2], 191, 1);
    EXPECT_EQ(PixelAt(100, 100)[0], 0) << "background";
    auto redraw = [this] {
        ClearFrame(0, 0, 0);
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, kWidth, 0, kHeight, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        ViewDataRenderer(m_view).Draw(true);
    };
    const std::uint32_t colour = m_view.m_colour;
    m_view.m_colour = 0xFF0000FF;  // red
    redraw();
    p = PixelAt(35, 35);
    EXPECT_NEAR(p[0], 191, 1);
    EXPECT_NEAR(p[1], 64, 1);
    EXPECT_NEAR(p[2], 64, 1);
    m_view.m_colour = colour;
    m_view.m_selected = 1;
    redraw();
    p = PixelAt(35, 35);
    EXPECT_NEAR(p[0], 51, 1);
    EXPECT_NEAR(p[1], 204, 1);
    EXPECT_NEAR(p[2], 255, 1) << "the default model colour (51, 204, 255)";
    float back[4];
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[1], 0.0f) << "back faces of a selected solid model are red";
}

TEST_F(ViewDataPicture, ImmediatePathAndMirroring) {
    m_view.m_selected = 1;
    ViewDataRenderer(m_view).Draw(false);
    EXPECT_NEAR(PixelAt(35, 35)[1], 204, 1);
    // Mirrored once, the part draws its reversed list: with culling the top face turns away.
    ClearFrame(0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kWidth, 0, kHeight, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_CULL_FACE);
    m_view.m_mirrored = 1;
    ViewDataRenderer(m_view).Draw(true);
    const Rgba mirrored = PixelAt(35, 35);
    glDisable(GL_CULL_FACE);
    EXPECT_NE(mirrored[1], 204) << "the top face is culled; the bottom shows unlit from inside";
}

TEST_F(ViewDataPicture, NoPickedFaceShowsNoMarkerTheFirstTriangleDoes) {
    m_view.m_pickFaceMode = 1;
    const float face[9] = {10, 10, 20, 60, 10, 20, 10, 60, 20};
    std::copy(face, face + 9, m_view.m_pickedVertices);
    SetIdentityMatrix(m_view.m_pickedMatrix);
    glDisable(GL_LIGHTING);
    ASSERT_EQ(m_view.m_pickedTriangle, kNoPickedTriangle) << "nothing is picked at first";
    ViewDataRenderer(m_view).DrawPickedTriangle();
    EXPECT_EQ(PixelAt(35, 35)[0], 0);
    EXPECT_EQ(m_view.m_pickedNormal[2], 0.0f);
    // Triangle 0 is a face like any other: marked, its normal kept for the turn.
    m_view.m_pickedTriangle = 0;
    ViewDataRenderer(m_view).DrawPickedTriangle();
    EXPECT_FLOAT_EQ(m_view.m_pickedNormal[2], 1.0f);
    // A degenerate face has no normal: no marker and no NaN normal stored.
    m_view.m_pickedTriangle = 3;
    for (float& v : m_view.m_pickedVertices) v = 5.0f;
    ViewDataRenderer(m_view).DrawPickedTriangle();
    EXPECT_FALSE(std::isnan(m_view.m_pickedNormal[0]));
}

}  // namespace

namespace {

// The cube primitive of the model objects, turned into render data and drawn from above.
TEST_F(ViewDataPicture, CubeModelDrawnAndPicked) {
    TModel cube;
    ASSERT_TRUE(cube.CreatePrimitive(1, nullptr));
    cube.PrepareViewData();
    cube.BuildPickTrees();
    ViewData& view = *cube.m_viewData;
    ASSERT_GE(view.GetDataModelSize(), 1);
    const CBoundBox3D box = cube.GetTransformedBoundBox(nullptr);
    const double cx = (box.m_ptMin.x + box.m_ptMax.x) / 2, cy = (box.m_ptMin.y + box.m_ptMax.y) / 2;
    // Pick straight down through a point off the cube's face diagonals.
    const float start[3] = {static_cast<float>(cx + 1.3), static_cast<float>(cy + 0.4), 1000.0f};
    const float end[3] = {start[0], start[1], -1000.0f};
    float nearest = 0;
    EXPECT_EQ(view.PickByRay(start, end, nearest), 2) << "top and bottom";
    EXPECT_NEAR(nearest, 1000.0f - box.m_ptMax.z, 1e-2f);
    // A view box twice the cube's size around it, the cube's centre at pixel (160, 100).
    const double half = std::max(box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cx - half * 1.6, cx + half * 1.6, cy - half, cy + half, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    view.m_selected = 1;
    ViewDataRenderer(view).Draw(true);
    const Rgba p = PixelAt(163, 101);
    EXPECT_NEAR(p[0], 51, 1);
    EXPECT_NEAR(p[1], 204, 1);
    EXPECT_NEAR(p[2], 255, 1);
    EXPECT_EQ(PixelAt(5, 5)[2], 0) << "background beside the cube";
    view.Destroy();
}

}  // namespace
