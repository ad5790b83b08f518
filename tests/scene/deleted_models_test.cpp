// What deleted models still hold. A model deleted by the user stays for the undo history
// (which can bring it back) with what bringing it back needs, its mesh and its render data;
// its pick trees, GL buffers and slice results go at once. Once the history's bound drops
// the action, or every model is deleted at once, the model goes altogether. Measured as heap
// bytes in use, the allocator's own count, never as resident memory.

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator keeps the count (their headers are not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "model/data_manager.h"
#include "model/data_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "support/offscreen_scene.h"
#include "support/scene_models.h"
#include "support/temp_data_root.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"

namespace {

using namespace zq::test;

size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A binary STL of a closed slab whose top is a grid of n x n cells (2 n² facets on top), from
// the format's layout: 80 header bytes, the facet count, per facet a normal, three corners
// and two attribute bytes.
void WriteGridSlab(const std::string& path, int n) {
    struct Facet {
        float normal[3];
        float corners[3][3];
    };
    std::vector<Facet> facets;
    const float cell = 0.5f, size = cell * n;
    auto add = [&](float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz) {
        facets.push_back({{0, 0, 0}, {{ax, ay, az}, {bx, by, bz}, {cx, cy, cz}}});
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float x0 = i * cell, y0 = j * cell, x1 = x0 + cell, y1 = y0 + cell;
            // A little relief, so the facets do not merge into one plane anywhere.
            auto z = [&](float x, float y) {
                return 5.0f + 0.2f * ((static_cast<int>(x / cell) + static_cast<int>(y / cell)) % 2);
            };
            add(x0, y0, z(x0, y0), x1, y0, z(x1, y0), x1, y1, z(x1, y1));
            add(x0, y0, z(x0, y0), x1, y1, z(x1, y1), x0, y1, z(x0, y1));
        }
    }
    // The bottom and the four walls, coarse.
    add(0, 0, 0, size, size, 0, size, 0, 0);
    add(0, 0, 0, 0, size, 0, size, size, 0);
    std::ofstream out(path, std::ios::binary);
    const std::string header(80, ' ');
    out.write(header.data(), 80);
    const std::uint32_t count = static_cast<std::uint32_t>(facets.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const Facet& f : facets) {
        out.write(reinterpret_cast<const char*>(&f), sizeof f);
        const std::uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(&attributes), 2);
    }
}

class DeletedModelsTest : public ScenePageTest {
protected:
    // The software GL driver keeps a frame's binning memory (64 KiB blocks, tens of MB for
    // these models) until it takes that frame's scene again, and with rasterizer threads it
    // may start a new scene while the last is in flight: what it keeps then depends on
    // timing. Rasterizing on the drawing thread makes it keep only the last frame's.
    static void SetUpTestSuite() { setenv("LP_NUM_THREADS", "0", 0); }
    void SetUp() override {
        ScenePageTest::SetUp();
        m_controller->ResumeOperation();
        std::string error;
        ASSERT_TRUE(m_view.Attach(m_controller, m_scene, 320, 200, &error)) << error;
        m_file = (m_root.path() / "grid.stl").string();
        WriteGridSlab(m_file, 150);
    }
    void TearDown() override {
        m_view.Detach(m_controller, m_scene);
        ScenePageTest::TearDown();
    }
    TModel* Load(float x) {
        auto* model = new TModel();
        EXPECT_TRUE(model->OpenFile(std::wstring(m_file.begin(), m_file.end())));
        model->PrepareViewData();
        model->BuildPickTrees();
        float m[16];
        SetIdentityMatrix(m);
        m[12] = x;
        m[13] = -120;
        model->m_viewData->SetMatrix(m);
        model->m_viewData->m_selected = 1;
        model->m_observers.push_back(m_scene);
        EXPECT_TRUE(m_controller->RegisterModel(model));
        model->ChangeKind = kChangeAddedInPlace;
        model->Notify();
        return model;
    }
    void DrawFrame() {
        platform::MainQueue::Pump();
        m_view.view->drawRect();
    }

    // Pick trees and GL buffers of every part.
    static int PickTrees(const Model& model) {
        int n = 0;
        for (const DataModel* part : model.m_viewData->m_dataModels)
            n += part->GetAABBTree() != nullptr ? 1 : 0;
        return n;
    }
    static int Buffers(const Model& model) {
        int n = 0;
        for (const DataModel* part : model.m_viewData->m_dataModels) n += part->m_vertexBuffer != 0 ? 1 : 0;
        return n;
    }
    // Heap bytes in use with the scene empty again after one model was loaded, drawn and
    // deleted: what the view and the GL driver make once for the first model drawn (and
    // keep) is not the models'.
    size_t WarmBaseline() {
        Load(60.0f);
        DrawFrame();
        m_controller->DeleteAllModels();
        DrawFrame();
        platform::MainQueue::Pump();
        malloc_trim(0);
        return HeapBytesInUse();
    }
    // Heap bytes in use now, after the queued destructions and releases ran, over `base`.
    static double HeldOver(size_t base) {
        platform::MainQueue::Pump();
        return static_cast<double>(HeapBytesInUse()) - static_cast<double>(base);
    }
    // The same once it has come below `limit`, or after the time-out: a worker may still
    // hand back what it held (the sanitizers' threads are slow), and the queue then runs it.
    static double HeldOnceBelow(size_t base, double limit) {
        platform::MainQueue::PumpUntil([&] { return HeldOver(base) < limit; }, std::chrono::seconds(30));
        return HeldOver(base);
    }

    TempDataRoot m_root;
    std::string m_file;
    OffscreenSceneView m_view;
};

TEST_F(DeletedModelsTest, DeletedModelsKeepOnlyWhatUndoNeedsAndGoWithTheHistorysBound) {
    const size_t empty = WarmBaseline();
    std::vector<TModel*> models;
    for (int i = 0; i < 3; ++i) models.push_back(Load(20.0f + 60.0f * i));
    DrawFrame();
    const double loaded = HeldOver(empty);
    ASSERT_GT(loaded, 30e6) << "three models of 45,000 facets each";
    for (TModel* model : models) {
        ASSERT_EQ(PickTrees(*model), 1);
        ASSERT_EQ(Buffers(*model), 1);
    }

    // Every model deleted by hand: kept for undo, without pick trees and GL buffers.
    m_controller->SelectAllModels();
    m_controller->DeleteSelectedModels();
    DrawFrame();
    ASSERT_EQ(m_controller->m_removedModels.size(), 3u);
    for (TModel* model : models) {
        EXPECT_EQ(PickTrees(*model), 0);
        EXPECT_EQ(Buffers(*model), 0);
        EXPECT_NE(model->m_pMesh->GetFacetCount(), 0) << "the mesh stays for undo";
    }
    const double kept = HeldOnceBelow(empty, 0.7 * loaded);
    EXPECT_LT(kept, 0.7 * loaded) << "kept " << kept << " of " << loaded << " bytes";

    // The history's bound drops the deleting action: the models go altogether.
    TModel* other = AddPlacedCube(*m_controller, 10, 100, -100, 0, false);
    for (int action = 0; action < kUndoGroupLimit; ++action) {
        m_controller->AdvanceUndoStep();
        m_controller->PushTransformStep(static_cast<int>(other->m_nId));
    }
    EXPECT_TRUE(m_controller->m_removedModels.empty());
    const double left = HeldOnceBelow(empty, 0.05 * loaded);
    EXPECT_LT(left, 0.05 * loaded) << left << " bytes left of " << loaded;
}

TEST_F(DeletedModelsTest, DeletingAllAtOnceFreesEverything) {
    const size_t empty = WarmBaseline();
    for (int i = 0; i < 2; ++i) Load(20.0f + 60.0f * i);
    DrawFrame();
    const double loaded = HeldOver(empty);
    m_controller->DeleteAllModels();
    DrawFrame();
    const double left = HeldOnceBelow(empty, 0.05 * loaded);
    EXPECT_LT(left, 0.05 * loaded) << left << " bytes left of " << loaded;
}

// Brought back, the model is pickable and drawn again.
TEST_F(DeletedModelsTest, UndoBringsTheModelBackWithWhatWasReleased) {
    TModel* model = Load(60.0f);
    DrawFrame();
    m_controller->DeleteSelectedModels();
    DrawFrame();
    ASSERT_EQ(PickTrees(*model), 0);
    m_controller->Undo();
    EXPECT_EQ(m_controller->FindModel(static_cast<int>(model->m_nId)), model);
    EXPECT_EQ(PickTrees(*model), 1);
    DrawFrame();
    EXPECT_EQ(Buffers(*model), 1);
}

}  // namespace
