/*
 * Builds models with known positions, registers them with the controller, and reads back what the
 * scene and its page recorded. Render data is prepared before a matrix is set, because the matrix
 * lives in m_viewData. ScenePageTest binds its own page, controller and scene before each test and
 * clears them afterwards.
 */
#include "scene_models.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>

#include "geometry/support_meshes.h"
#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "offscreen_scene.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"
#include "scene/model_controller.h"
#include "slicer/section_meshes.h"
#include "view/gl_sence.h"

namespace zq::test {

TModel* AddPlacedCube(ModelController& controller, float edge, float x, float y, float z, bool selected) {
    auto* model = new TModel();
    const float sizes[4] = {edge, edge, edge, 0};
    EXPECT_TRUE(model->CreatePrimitive(kPrimitiveCube, sizes));
    model->m_nPrimitiveType = kPrimitiveCube;
    model->PrepareViewData();
    float m[16];
    SetIdentityMatrix(m);
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    // Elements 12 to 14 hold the translation: the wanted corner minus the mesh's own lowest
    // corner. A mesh starting at x = -5 and wanted at 20 is moved by 25.
    m[12] = x - static_cast<float>(box.m_ptMin.x);
    m[13] = y - static_cast<float>(box.m_ptMin.y);
    m[14] = z - static_cast<float>(box.m_ptMin.z);
    model->m_viewData->SetMatrix(m);
    model->m_viewData->m_selected = selected;
    EXPECT_TRUE(controller.RegisterModel(model));
    return model;
}

TModel* AddOverhangModel(ModelController& controller, bool selected, float lift) {
    auto* model = new TModel();
    AddTriangles(*model->m_pMesh, CellSolid(TCells(), 2.0));
    // The keel joins the same mesh, moved 20 along x to stand clear of the T and 3 up so that it
    // hangs.
    AddTriangles(*model->m_pMesh, Translated(Keel(8, 4), 20, 0, 3));
    model->PrepareViewData();
    model->BuildPickTrees();
    float m[16];
    SetIdentityMatrix(m);
    m[14] = lift;
    model->m_viewData->SetMatrix(m);
    model->m_viewData->m_selected = selected;
    EXPECT_TRUE(controller.RegisterModel(model));
    controller.UpdateModelBounds(model);
    return model;
}

// Writes 80 + 4 + 4 * 50 = 284 bytes. The corner order of each face makes it point outwards.
void WriteTetrahedronStl(const std::string& path) {
    const float p[4][3] = {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}, {0, 0, 20}};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    std::string bytes(80, '\0');
    // Low byte first whatever the host's byte order: 4 becomes 04 00 00 00.
    const auto put32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto putFloat = [&put32](float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(v);
    };
    put32(4);
    for (const auto& face : faces) {
        // The normals stay zero, so a reader has to derive them from the corner order.
        for (int i = 0; i < 3; ++i) putFloat(0.0f);
        for (int corner : face) {
            for (float c : p[corner]) putFloat(c);
        }
        bytes.push_back('\0');
        bytes.push_back('\0');
    }
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the scripts before clearing the record, so a second call returns only those that came in
// between.
std::vector<std::string> TakeScripts(platform::RecordingPageView& page) {
    std::vector<std::string> out;
    for (const auto& call : page.Calls()) out.push_back(call.script);
    page.Clear();
    return out;
}

std::vector<Model*> RegisteredModels(ModelController& controller) {
    std::vector<int> ids;
    controller.GetModelIdList(ids);
    std::vector<Model*> out;
    for (int id : ids) out.push_back(controller.FindModel(id));
    return out;
}

void ScenePageTest::SetUp() {
    BindEmptyScene(m_page, m_controller, m_scene);
}

// Runs before the fixture's members are destroyed, so m_page is still alive while the scene is
// cleared.
void ScenePageTest::TearDown() {
    ClearBoundScene(m_controller, m_scene);
}

}  // namespace zq::test
