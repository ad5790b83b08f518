// The render data a model fills: part sizing, edge indices, the layer preview's records,
// and the support-part operations.

#include <gtest/gtest.h>

#include <thread>

#include "model/view_data.h"

namespace {

// Resize takes vertices and triangles: 4 vertices make 12 floats and 2 triangles make 6 indices.
// Each triangle then adds its three sides as index pairs, so (0, 1, 2) gives 0-1, 1-2, 2-0. A side
// shared by two triangles is listed twice, here as 1-2 and 2-1.
TEST(DataModel, ResizeKeepsBothIndexListsTheSameLengthAndEdgesPairTheCorners) {
    DataModel part;
    part.Resize(4, 2);
    EXPECT_EQ(part.m_vertices.size(), 12u);
    EXPECT_EQ(part.m_normals.size(), 12u);
    EXPECT_EQ(part.m_indices.size(), 6u);
    EXPECT_EQ(part.m_mirroredIndices.size(), 6u);
    part.m_indices = {0, 1, 2, 2, 1, 3};
    part.BuildEdgeIndices();
    const std::vector<std::uint32_t> edges = {0, 1, 1, 2, 2, 0, 2, 1, 1, 3, 3, 2};
    EXPECT_EQ(part.m_edgeIndices, edges);
    part.Resize(1, 0);
    EXPECT_EQ(part.m_vertices.size(), 3u);
    EXPECT_TRUE(part.m_indices.empty());
}

TEST(DataModel, StartsWithItsDefaults) {
    DataModel part;
    EXPECT_EQ(part.m_matrix[0], 1.0f);
    EXPECT_EQ(part.m_matrix[12], 0.0f);
    EXPECT_EQ(part.m_visible, 1);
    EXPECT_EQ(part.m_useKindColour, 1);
    EXPECT_EQ(part.m_kind, kPartMesh);
    EXPECT_EQ(part.m_partColour, 0xFF000000u);
    EXPECT_EQ(part.m_aabbTree, nullptr);
}

// The worker is joined before anything is checked, so the test reads the part from one thread
// only. The line buffers are a separate list with a call of their own.
TEST(DataModel, ClearingTheLayerPreviewFromAnotherThreadEmptiesItsRecords) {
    DataModel part;
    part.m_lineRecords.resize(3);
    part.m_previewCount = 3;
    std::thread worker([&part] { part.ClearLayerPreview(); });
    worker.join();
    EXPECT_TRUE(part.m_lineRecords.empty());
    EXPECT_EQ(part.m_previewCount, 0);
    part.m_lineBuffers.resize(2);
    part.DeleteLayerPreviewBuffers();
    EXPECT_TRUE(part.m_lineBuffers.empty());
}

TEST(ViewData, SupportPartsAreRemovedInOrderAndTransformedWithTheModelMatrix) {
    ViewData view;
    auto* mesh = new DataModel();
    auto* support = new DataModel();
    support->m_kind = kPartSurfaceSupport;
    support->m_vertices = {1, 2, 3};
    mesh->m_vertices = {1, 2, 3};
    view.m_dataModels = {mesh, support};
    EXPECT_TRUE(view.HasFlagged());

    // Element 12 is the x translation. The matrix passed in is the identity, so the whole move
    // comes from the model matrix: the support's x goes from 1 to 11, while the mesh part keeps
    // its vertices.
    view.m_matrix[12] = 10;  // the model moved by 10 in x
    float identity[16];
    SetIdentityMatrix(identity);
    view.TransformFlagged(identity);
    EXPECT_FLOAT_EQ(support->m_vertices[0], 11.0f);
    EXPECT_FLOAT_EQ(mesh->m_vertices[0], 1.0f);

    view.RemoveFlagged();
    ASSERT_EQ(view.GetDataModelSize(), 1);
    EXPECT_EQ(view.FirstDataModel(), mesh);
    EXPECT_FALSE(view.HasFlagged());
    delete support;  // removed parts are the caller's
}

// The parts are handed over as plain pointers, and Destroy both deletes them and empties the list,
// so no stale pointer can be returned afterwards.
TEST(ViewData, DestroyDeletesEveryPart) {
    ViewData view;
    view.m_dataModels = {new DataModel(), new DataModel()};
    view.Destroy();
    EXPECT_EQ(view.GetDataModelSize(), 0);
    EXPECT_EQ(view.FirstDataModel(), nullptr);
}

}  // namespace
