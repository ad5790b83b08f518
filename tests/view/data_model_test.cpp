/*
 * Checks a render part on the CPU and on the GPU. FillBox builds a 12-triangle box, and the plain
 * tests check its edge list, tree queries and vertex transform against numbers worked out by hand.
 * The DataModelGL tests draw the box, or three path lines from FillPreview, through
 * DataModelRenderer and read single pixels back. Two tests run a worker thread against the main
 * thread on one part. GL calls stay on the main thread, and parts that made buffers must be
 * released while the context is still current.
 */
#include "view/data_model_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gl_fixture.h"
#include "view/scene_display_settings.h"
#include "view/scene_view_size.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

// A closed box as a render part: 8 corners, 12 outward triangles.
void FillBox(DataModel& part, float x0, float y0, float z0, float x1, float y1, float z1) {
    // Corners 0 to 3 go round the bottom at z0 and 4 to 7 lie above them at z1, so corner v + 4 is
    // straight above corner v.
    const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // Triangles 0 and 1 are the bottom and 2 and 3 the top; the ray test relies on these
    // positions. Both faces are cut along the diagonal from the x0, y0 corner to the x1, y1
    // corner.
    const std::uint32_t t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                    {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    part.Resize(8, 12);
    for (int v = 0; v < 8; ++v) {
        for (int k = 0; k < 3; ++k) {
            part.m_vertices[3 * v + k] = c[v][k];
            // Each corner gets the normal +z whatever its faces, since the tests check flat
            // colours and not shading.
            part.m_normals[3 * v + k] = k == 2 ? 1.0f : 0.0f;
        }
    }
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k < 3; ++k) {
            part.m_indices[3 * i + k] = t[i][k];
            // Reading the corners backwards reverses the winding: triangle 0 is {0, 2, 1} here and
            // {1, 2, 0} in the mirrored list.
            part.m_mirroredIndices[3 * i + k] = t[i][2 - k];
        }
    }
    // Must come after the index loop, because the edges are taken from the triangle corners.
    part.BuildEdgeIndices();
}

TEST(DataModelLists, ResizeEdgesTreeAndQueries) {
    DataModel part;
    FillBox(part, 0, 0, 0, 10, 10, 10);
    // 12 triangles with 3 edges of 2 indices each give 72, so an edge shared by two triangles is
    // listed twice.
    EXPECT_EQ(part.m_edgeIndices.size(), 72u);
    // Triangle 0 is {0, 2, 1}, so its edges run 0-2, 2-1 and 1-0, and the sixth index closes the
    // loop at corner 0.
    EXPECT_EQ(part.m_edgeIndices[0], 0u);
    EXPECT_EQ(part.m_edgeIndices[1], 2u);
    EXPECT_EQ(part.m_edgeIndices[5], 0u);
    // The 7s are marks: a query without hits must leave both outputs untouched.
    float nearest = 7;
    int triangle = 7;
    EXPECT_EQ(part.RayQuery(3, 4, 20, 0, 0, -1, &nearest, &triangle), 0) << "no tree yet";
    EXPECT_EQ(nearest, 7.0f);
    part.BuildAABBTree();
    // The ray goes straight down from z = 20 and crosses the top at distance 10 and the bottom at
    // 20. At (3, 4) it misses the diagonal, so it meets one triangle per face and the count is 2.
    EXPECT_EQ(part.RayQuery(3, 4, 20, 0, 0, -1, &nearest, &triangle), 2);
    EXPECT_FLOAT_EQ(nearest, 10.0f);
    EXPECT_TRUE(triangle == 2 || triangle == 3);
    float corners[9];
    part.GetTriangle(triangle, corners);
    EXPECT_FLOAT_EQ(corners[2], 10.0f);
    // The box spans z from 8.5 to 10.5, so it cuts the top face at z = 10.
    const float inside[3] = {5, 5, 9.5f}, half[3] = {1, 1, 1};
    const float away[3] = {50, 50, 50};
    EXPECT_TRUE(part.BoxQuery(inside, half));
    EXPECT_FALSE(part.BoxQuery(away, half));
    part.m_visible = false;
    EXPECT_EQ(part.RayQuery(3, 4, 20, 0, 0, -1, &nearest, &triangle), 0) << "a hidden part answers nothing";
    // Growing the lists rebuilds the tree over the new storage.
    part.m_visible = true;
    part.Resize(800, 1200);
    ASSERT_NE(part.GetAABBTree(), nullptr);
    EXPECT_EQ(part.GetAABBTree()->GetPrimitiveSet()->GetPrimitiveCount(), 1200);
}

TEST(DataModelLists, SupportVerticesTakeTheMatrix) {
    DataModel part;
    FillBox(part, 0, 0, 0, 1, 1, 1);
    // Column-major as in OpenGL, so elements 12 to 14 hold the move (5, 6, 7).
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    part.TransformVertices(m);
    EXPECT_FLOAT_EQ(part.m_vertices[0], 0.0f) << "the model mesh is left alone";
    part.m_kind = 3;
    part.m_matrix[12] = 1;  // the part's own move comes first
    part.TransformVertices(m);
    // 0 + 1 from the part's own matrix + 5 from m gives 6; y and z get their move from m alone.
    EXPECT_FLOAT_EQ(part.m_vertices[0], 6.0f);
    EXPECT_FLOAT_EQ(part.m_vertices[1], 6.0f);
    EXPECT_FLOAT_EQ(part.m_vertices[2], 7.0f);
}

TEST(LayerPreviewRules, DimmedColours) {
    // The values fit a factor of 0.33 cut down to a whole number: 84.15 becomes 84 and 0.99
    // becomes 0. A true third of 255 would be 85.
    EXPECT_EQ(DimmedColour(255), 84);
    EXPECT_EQ(DimmedColour(100), 33);
    EXPECT_EQ(DimmedColour(3), 0);
}

TEST(LayerPreviewRules, LineWidths) {
    LineRecord plain;
    LineRecord pause;
    pause.flags = kLineRecordPause;
    // The width is 1 at 600, doubles at 1200 and does not drop below 1 at 300. A pause record is
    // half as wide again, 2 * 1.5 = 3, and the last argument multiplies the result.
    EXPECT_FLOAT_EQ(LayerPreviewLineWidth(plain, 600, 1), 1);
    EXPECT_FLOAT_EQ(LayerPreviewLineWidth(plain, 300, 1), 1);
    EXPECT_FLOAT_EQ(LayerPreviewLineWidth(plain, 1200, 1), 2);
    EXPECT_FLOAT_EQ(LayerPreviewLineWidth(pause, 1200, 1), 3);
    EXPECT_FLOAT_EQ(LayerPreviewLineWidth(pause, 1200, 2), 6);
}

// Fixture whose projection maps one scene unit to one pixel, so box coordinates can be used
// directly in PixelAt. glOrtho multiplies into the current matrix, so SetUp counts on an identity
// projection at that point.
class DataModelGL : public GLSuite {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, kWidth, 0, kHeight, -100, 100);
        glMatrixMode(GL_MODELVIEW);
    }
};

TEST_F(DataModelGL, BuffersAreMadeOnceUpdatedInPlaceAndReleased) {
    // Held by pointer so that the part can be destroyed inside the test, with the context still
    // current.
    auto part = std::make_unique<DataModel>();
    FillBox(*part, 10, 10, 0, 60, 60, 10);
    EXPECT_TRUE(part->NeedsBuffers());
    DataModelRenderer(*part).CreateBuffers();
    EXPECT_FALSE(part->NeedsBuffers());
    const unsigned vertexBuffer = part->m_vertexBuffer;
    for (unsigned id : {part->m_vertexBuffer, part->m_normalBuffer, part->m_indexBuffer,
                        part->m_mirroredIndexBuffer, part->m_edgeIndexBuffer}) {
        // glIsBuffer is true once a name has been bound and not merely generated, so this shows
        // that the buffers really exist.
        EXPECT_TRUE(glIsBuffer(id));
    }
    DataModelRenderer(*part).CreateBuffers();
    EXPECT_EQ(part->m_vertexBuffer, vertexBuffer) << "a made buffer is not made again";
    // In place: the new values reach the buffer.
    part->m_vertices[0] = 42.0f;
    DataModelRenderer(*part).UpdateBuffers();
    float first = 0;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, part->m_vertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof first, &first);
    EXPECT_FLOAT_EQ(first, 42.0f);
    // Grown: the buffer is replaced by one large enough.
    part->m_vertices.resize(300, 1.0f);
    // The list grew from 24 floats to 300, which no longer fits the old storage.
    DataModelRenderer(*part).UpdateBuffers();
    GLint size = 0;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, part->m_vertexBuffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(size, static_cast<GLint>(300 * sizeof(float)));
    // The names are copied out first, since the part that holds them is gone after the reset.
    const unsigned ids[] = {part->m_vertexBuffer, part->m_normalBuffer, part->m_indexBuffer,
                            part->m_edgeIndexBuffer};
    part.reset();
    for (unsigned id : ids) EXPECT_FALSE(glIsBuffer(id)) << "destruction releases every buffer";
}

TEST_F(DataModelGL, TrianglesMirroredAndEdgesDraw) {
    DataModel part;
    FillBox(part, 10, 10, 0, 60, 60, 10);
    DataModelRenderer(part).CreateBuffers();
    glColor3ub(200, 100, 50);
    // With the default counter-clockwise front face, culling leaves just the triangles wound
    // towards the viewer, here the top of the box.
    glEnable(GL_CULL_FACE);
    DataModelRenderer(part).Draw();
    const Rgba inside = PixelAt(35, 35);
    EXPECT_EQ(inside[0], 200);
    EXPECT_EQ(inside[1], 100);
    EXPECT_EQ(PixelAt(100, 100)[0], 0);
    // The mirrored list has the reversed winding: the top faces away and the bottom shows.
    ClearFrame(0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kWidth, 0, kHeight, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glColor3ub(10, 220, 30);
    DataModelRenderer(part).DrawTrianglesMirrored();
    EXPECT_EQ(PixelAt(35, 35)[1], 220) << "the back-facing bottom face is front-facing when mirrored";
    glDisable(GL_CULL_FACE);
    ClearFrame(0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, kWidth, 0, kHeight, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glColor3ub(255, 255, 255);
    DataModelRenderer(part).DrawEdges();
    // (45, 25) lies inside the box but off its x = y diagonal, while (35, 35) lies on it.
    EXPECT_EQ(PixelAt(45, 25)[0], 0) << "only the edges";
    EXPECT_EQ(PixelAt(35, 35)[0], 255) << "every triangle edge, the diagonal of the top face too";
}

// Three one-segment records, each a horizontal line at its own height and colour.
void FillPreview(DataModel& part) {
    for (int i = 0; i < 3; ++i) {
        LineRecord r;
        // The half puts each line on a pixel centre, so the records light rows 20, 40 and 60
        // without ambiguity.
        const float y = 20.5f + 20.0f * i;
        r.vertices = {10, y, 0, 200, y, 0};
        r.colours = {255, 100, 3, 255, 100, 3};
        r.indices = {0, 1};
        r.segmentCount = 1;
        r.flags = i == 2 ? kLineRecordPause : 0;
        part.m_lineRecords.push_back(r);
    }
    // One empty buffer entry per record; drawing fills them from the CPU lists.
    part.m_lineBuffers.resize(3);
    part.m_previewCount = 3;
    part.m_isPathPreview = true;
}

// Both ends of the range are inclusive: first 1 and last 1 draw one record.
struct PreviewRange {
    int first, last;
    bool drawn[3];
};

class LayerPreviewRange : public DataModelGL, public ::testing::WithParamInterface<PreviewRange> {};

TEST_P(LayerPreviewRange, RecordsDrawn) {
    SetSceneViewSize(800, 600);
    DataModel part;
    FillPreview(part);
    part.m_previewFirst = GetParam().first;
    part.m_previewLast = GetParam().last;
    DataModelRenderer(part).Draw();
    for (int i = 0; i < 3; ++i) {
        // Column 100 lies within the lines, which run from x = 10 to 200. Each record's colour has
        // red in it, dimmed or not, so a non-zero red value means drawn.
        EXPECT_EQ(PixelAt(100, 20 + 20 * i)[0] != 0, GetParam().drawn[i]) << "record " << i;
    }
}

// A range reaching past the records is cut to those that exist, and a first beyond the last draws
// nothing.
INSTANTIATE_TEST_SUITE_P(Ranges, LayerPreviewRange,
                         ::testing::Values(PreviewRange{-3, 99, {true, true, true}},
                                           PreviewRange{1, 1, {false, true, false}},
                                           PreviewRange{0, 1, {true, true, false}},
                                           PreviewRange{2, 1, {false, false, false}}));

TEST_F(DataModelGL, PreviewColoursDimmedOwnAndPause) {
    SetSceneViewSize(800, 600);
    DataModel part;
    FillPreview(part);
    part.m_previewLast = 2;
    DataModelRenderer(part).Draw();
    const Rgba dimmed = PixelAt(100, 20);
    EXPECT_EQ(dimmed[0], 84);
    EXPECT_EQ(dimmed[1], 33);
    EXPECT_EQ(dimmed[2], 0);
    const Rgba pause = PixelAt(100, 60);
    EXPECT_EQ(pause[0], 255);
    EXPECT_EQ(pause[1], 0) << "a pause layer is drawn in red";
    EXPECT_TRUE(part.m_lineRecords[0].vertices.empty()) << "the CPU lists are freed once on the GPU";
    part.m_highlighted = true;
    // The CPU lists are empty by now, so this second draw has to work from the GPU buffers alone.
    DataModelRenderer(part).Draw();
    EXPECT_EQ(PixelAt(100, 20)[1], 100) << "the model is selected: own colours";
    part.DeleteLayerPreviewBuffers();
    part.ClearLayerPreview();
    EXPECT_EQ(part.m_previewCount, 0);
}

// Slicing clears the preview from its worker while the main thread draws it.
TEST_F(DataModelGL, ClearFromAWorkerWhileDrawing) {
    DataModel part;
    FillPreview(part);
    part.m_previewLast = 2;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // The worker makes no GL call of its own. It takes the mutex after the clear and drops
            // it at the end of each pass, which gives other holders a turn.
            part.ClearLayerPreview();
            std::lock_guard<std::mutex> lock(part.m_mutex);
            part.m_previewCount = 0;
        }
    });
    for (int i = 0; i < 50; ++i) DataModelRenderer(part).Draw();
    // Joined before the records are read; the GL buffers are then deleted here, on the thread that
    // has the context.
    worker.join();
    EXPECT_TRUE(part.m_lineRecords.empty());
    part.DeleteLayerPreviewBuffers();
}

TEST_F(DataModelGL, EmptyGroupsDrawNothing) {
    DataModel part;
    DataModelRenderer(part).DrawGroup1();
    DataModelRenderer(part).DrawGroup4();
    // A group that claims one batch, but whose batch was never filled, must also draw nothing.
    part.m_groups[0].count = 1;
    part.m_groups[0].batches.resize(1);
    DataModelRenderer(part).DrawGroup1();
    EXPECT_EQ(PixelAt(10, 10)[0], 0);
    part.ClearGroup1();
    EXPECT_TRUE(part.m_groups[0].batches.empty());
    EXPECT_EQ(part.m_groups[0].count, 0);
}

}  // namespace

namespace {

// Voxelization asks a part's tree on a worker while the main thread picks the same part.
TEST(DataModelThreads, QueriesFromTwoThreads) {
    DataModel part;
    FillBox(part, 0, 0, 0, 10, 10, 10);
    // Built before the worker starts, so both threads do nothing but query the finished tree.
    part.BuildAABBTree();
    std::atomic<int> workerHits{0};
    std::thread worker([&] {
        const float centre[3] = {5, 5, 9.9f}, half[3] = {0.5f, 0.5f, 0.5f};
        for (int i = 0; i < 500; ++i) workerHits += part.BoxQuery(centre, half) ? 1 : 0;
    });
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        // Reset on each pass, so that a 10 left from the pass before cannot satisfy the check.
        float nearest = 0;
        int triangle = 0;
        hits += part.RayQuery(3, 4, 20, 0, 0, -1, &nearest, &triangle) == 2 ? 1 : 0;
        EXPECT_FLOAT_EQ(nearest, 10.0f);
    }
    worker.join();
    EXPECT_EQ(hits, 500);
    EXPECT_EQ(workerHits, 500);
}

}  // namespace
