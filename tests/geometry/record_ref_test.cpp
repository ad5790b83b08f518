#include "geometry/record_ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "geometry/facet.h"
#include "geometry/slot_block.h"
#include "geometry/stl_model.h"
#include "geometry/vertex_record.h"

namespace {

TEST(RecordRef, IsFourBytesWithThePoolAndAPointerWithout) {
    EXPECT_EQ(sizeof(CRecordRef<CFacet>), kSlotPoolActive ? 4u : sizeof(CFacet*));
    EXPECT_EQ(sizeof(CRecordRef<tagVertexNode>), kSlotPoolActive ? 4u : sizeof(tagVertexNode*));
}

// Facets and vertices of every size class a thread may hold, made on several threads
// (each with its own first blocks), come back as the same addresses; null stays null.
TEST(RecordRef, RecordsMadeOnAnyThreadComeBackAsThemselves) {
    std::vector<std::unique_ptr<CFacet>> facets[3];
    std::vector<std::unique_ptr<tagVertexNode>> vertices[3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                facets[t].push_back(std::make_unique<CFacet>());
                vertices[t].push_back(std::make_unique<tagVertexNode>(CPoint3D(i, t, 0), i));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 3; ++t) {
        for (std::size_t i = 0; i < facets[t].size(); ++i) {
            CFacet* f = facets[t][i].get();
            tagVertexNode* v = vertices[t][i].get();
            const CRecordRef<CFacet> rf = f;
            CRecordRef<tagVertexNode> rv;
            ASSERT_EQ(static_cast<tagVertexNode*>(rv), nullptr);
            rv = v;
            ASSERT_EQ(static_cast<CFacet*>(rf), f);
            ASSERT_EQ(static_cast<tagVertexNode*>(rv), v);
            ASSERT_EQ(&*rv, v);
            ASSERT_EQ(rv->m_nNumber, static_cast<int>(i));
            rv = nullptr;
            ASSERT_EQ(static_cast<tagVertexNode*>(rv), nullptr);
        }
    }
}

// A mesh larger than one node block: every facet's corners are nodes of its own tree, each
// vertex's list holds the facets that use it, and swapping two corners swaps them.
TEST(RecordRef, MeshReferencesReachTheTreeNodesAndTheFacets) {
    CSTLModel mesh;
    for (int i = 0; i < 12000; ++i) {
        const double x = i % 100, y = i / 100;
        mesh.AddFacet(CPoint3D(x, y, 0), CPoint3D(x + 1, y, 0.5), CPoint3D(x, y + 1, 1));
    }
    std::set<const tagVertexNode*> nodes;
    mesh.m_VertexTree.ForEachStored([&nodes](const tagVertexNode* v) { nodes.insert(v); });
    ASSERT_EQ(nodes.size(), static_cast<std::size_t>(mesh.m_VertexTree.m_nCount));
    ASSERT_GT(mesh.m_VertexTree.m_nCount * sizeof(tagVertexNode), kSlotBlockBytes);
    const CFeatureSurface& all = *mesh.m_Surfaces[0];
    ASSERT_EQ(all.GetSize(), 12000);
    for (int i = 0; i < all.GetSize(); ++i) {
        const CFacet* f = all[i];
        for (const tagVertexNode* v : f->m_pVertex) {
            ASSERT_EQ(nodes.count(v), 1u);
            bool listed = false;
            for (int k = 0; k < v->m_nFacets; ++k) listed = listed || v->m_ppFacets[k] == f;
            ASSERT_TRUE(listed);
        }
    }
    CFacet* f = mesh.m_Surfaces[0]->GetAt(0);
    tagVertexNode* b = f->m_pVertex[1];
    tagVertexNode* c = f->m_pVertex[2];
    std::swap(f->m_pVertex[1], f->m_pVertex[2]);
    EXPECT_EQ(f->m_pVertex[1], c);
    EXPECT_EQ(f->m_pVertex[2], b);
    const CFacet copy(*f);
    EXPECT_EQ(copy.m_pVertex[0], f->m_pVertex[0]);
    EXPECT_EQ(copy.m_pVertex[1], c);
}

// Only records in the range can be referred to: a facet on the stack is refused at once
// instead of turning into a reference to some other record.
TEST(RecordRefDeathTest, ARecordOutsideTheRangeAborts) {
    if (!kSlotPoolActive) GTEST_SKIP() << "references are plain pointers in sanitizer builds";
    const auto v = std::make_unique<tagVertexNode>(CPoint3D(0, 0, 0));
    EXPECT_DEATH(
        {
            CFacet onStack;
            v->AppendFacet(&onStack);
        },
        "outside the record range");
    EXPECT_DEATH(
        {
            tagVertexNode onStack(CPoint3D(1, 2, 3));
            CFacet f(&onStack, v.get(), v.get());
        },
        "outside the record range");
}

}  // namespace
