// TModel filled from relief triangles, from a voxelised copy of another model and from a
// primitive generator.
#include <algorithm>

#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "platform/bundle.h"

namespace {

// The zero timeout makes this a poll, so the relief loops can ask once per triangle without
// waiting.
bool ApplicationExiting() {
    return WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 0) == 0;
}

// The corner order is kept, and with it the side the facet faces. Nothing is reported back when
// the mesh refuses a facet; CreateVoxelModel relies on that for the faces its cubes share.
void AddTriangle(CSTLModel& mesh, const double a[3], const double b[3], const double c[3]) {
    STLTriangle t;
    t.m_Corner[0] = CPoint3D(a[0], a[1], a[2]);
    t.m_Corner[1] = CPoint3D(b[0], b[1], b[2]);
    t.m_Corner[2] = CPoint3D(c[0], c[1], c[2]);
    mesh.AddFacet(t);
}

constexpr const wchar_t* kDefaultPrimitiveText = L"Vornhelm";

// Parameters shown and kept in undo steps when a primitive is made without any.
constexpr float kRecordedDefaults[11][4] = {
    {80, 80, 80, 0}, {50, 0, 0, 0},   {40, 100, 0, 0},   {40, 100, 6, 0},   {40, 100, 0, 0}, {40, 0, 40, 3},
    {50, 30, 0, 0},  {20, 40, 40, 0}, {100, 100, 80, 0}, {100, 100, 80, 0}, {30, 50, 15, 5}};

}  // namespace

// Adds to whatever the mesh already holds. An empty input returns 0 with nothing touched, while an
// exit midway returns 0 with the facets added so far in place and no measures, names or render
// data made for them.
int TModel::CreateFromSurfaces(const std::vector<Surface>& surfaces, float* progress) {
    const size_t n = surfaces.size();
    if (n == 0) return 0;
    for (size_t i = 0; i < n; ++i) {
        if (ApplicationExiting()) return 0;
        AddTriangle(*m_pMesh, surfaces[i].p1, surfaces[i].p2, surfaces[i].p3);
        // Counts the triangles before this one: four of them report 0, 0.25, 0.5 and 0.75, so
        // completion shows in the return value and not as 1.0 here.
        if (progress != nullptr) *progress = static_cast<float>(i) / static_cast<float>(n);
    }
    m_pMesh->m_nAnnouncedCount = static_cast<int>(n);
    m_pMesh->PrepareSurfaces();
    MeasureMesh(true);
    RefreshBounds();
    std::wstring drive, folder, stem, extension;
    SplitModelPath(m_strFileName, drive, folder, stem, extension);
    // Drops drive and folder as well as the picture's extension, and must come before
    // BuildDisplayNames.
    m_strFileName = stem + L".zq3";
    BuildDisplayNames();
    // After a preview a render part already exists and is refilled in place of the preview's
    // triangles.
    if (m_viewData->GetDataModelSize() > 0)
        CreateViewData();
    else
        PrepareViewData();
    // Trees from before this build describe the earlier shape, so they go before new ones are
    // made.
    FreePickTrees();
    BuildPickTrees();
    m_bReliefPreview = 0;
    m_viewData->m_reliefPreview = 0;
    m_nKind = kModelRelief;
    return 1;
}

// Fills the render part straight from the triangles and leaves the mesh alone, which spares the
// cost of joining vertices. Measures and pick trees are not updated, so CreateFromSurfaces is
// still needed for a usable model.
void TModel::PreviewFromSurfaces(const std::vector<Surface>& surfaces, const std::wstring& name) {
    const int n = static_cast<int>(surfaces.size());
    m_nVertexNum = 3 * n;
    m_nFacetNum = n;
    m_strFileName = name;
    BuildDisplayNames();
    DataModel* entity = m_viewData->FirstDataModel();
    if (entity == nullptr) {
        entity = new DataModel();
        m_viewData->m_dataModels.push_back(entity);
    }
    entity->Resize(3 * n, n);
    for (int i = 0; i < n; ++i) {
        // The abort flag lives in the mesh because another thread may raise it while this loop
        // runs.
        if (m_pMesh->m_bAbortAll.load() != 0 || ApplicationExiting()) break;
        const Surface& s = surfaces[static_cast<size_t>(i)];
        const double* corners[3] = {s.p1, s.p2, s.p3};
        for (int j = 0; j < 3; ++j) {
            // Corners are not shared between triangles: corner 1 of triangle 2 is vertex 7, whose
            // floats start at 21.
            const size_t at = 3 * (3 * static_cast<size_t>(i) + j);
            for (int c = 0; c < 3; ++c) {
                entity->m_vertices[at + c] = static_cast<float>(corners[j][c]);
                entity->m_normals[at + c] = static_cast<float>(s.normal[c]);
            }
            entity->m_indices[3 * i + j] = static_cast<std::uint32_t>(3 * i + j);
            // The same vertices in reverse order, so triangle 1 is 3, 4, 5 in one list and 5, 4, 3
            // here; a mirrored view gets its winding without a second vertex list.
            entity->m_mirroredIndices[3 * i + j] = static_cast<std::uint32_t>(3 * i + 2 - j);
        }
    }
    m_bReliefPreview = 1;
    m_viewData->m_reliefPreview = 1;
    m_nKind = kModelRelief;
}

// Covers the source's surface with cubes, keeps the outside of their union and then drops the
// walls that lie within the source. `cell` must be above zero, since the loops advance by twice
// its value.
void TModel::CreateVoxelModel(TModel& source, float cell) {
    CSTLModel voxels;
    // Neighbouring cubes compute a common corner separately, as x + cell and as the next x - cell,
    // which can differ by rounding. The tolerance is set before the first facet so that such
    // corners still meet.
    voxels.m_VertexTree.m_dTolerance = 1e-4;
    m_strFileName = L"Voxelizated Model.zq3";
    BuildDisplayNames();

    const CBoundBox3D box = source.GetBoundBox();
    const float step = 2 * cell;
    const float half[3] = {cell, cell, cell};
    // Centres start on the box's minimum and run past its maximum by less than `cell`: for 0 to 10
    // with cell 1 they are 0, 2, up to 10, and the last cube spans 9 to 11.
    for (float x = static_cast<float>(box.m_ptMin.x); x < box.m_ptMax.x + cell; x += step)
        for (float y = static_cast<float>(box.m_ptMin.y); y < box.m_ptMax.y + cell; y += step)
            for (float z = static_cast<float>(box.m_ptMin.z); z < box.m_ptMax.z + cell; z += step) {
                const float centre[3] = {x, y, z};
                if (!source.m_viewData->BoxHitsAny(centre, half)) continue;
                const double lo[3] = {x - cell, y - cell, z - cell}, hi[3] = {x + cell, y + cell, z + cell};
                // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order,
                // so corner i + 4 is above corner i.
                const double k[8][3] = {{lo[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]},
                                        {hi[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]},
                                        {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}};
                // The winding faces outward and opposite faces are cut along the same diagonal. A
                // top triangle 4, 6, 5 is therefore 0, 2, 1 of the cube above, the exact reverse
                // of its 0, 1, 2; a changed diagonal would stop shared faces from cancelling.
                static constexpr int kFaces[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6},
                                                      {2, 6, 7}, {2, 7, 3}, {1, 4, 5}, {1, 0, 4},
                                                      {1, 5, 6}, {1, 6, 2}, {0, 7, 4}, {0, 3, 7}};
                for (const auto& f : kFaces) AddTriangle(voxels, k[f[0]], k[f[1]], k[f[2]]);
            }

    // Faces shared by neighbouring cubes were refused as reversed duplicates and marked on
    // the face already there: only the unmarked ones are the outside of the union.
    for (int s = 0; s < voxels.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < voxels.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*voxels.m_Surfaces[s])[i];
            if (f->m_nFlags & 0x100) continue;
            STLTriangle t;
            for (int j = 0; j < 3; ++j) t.m_Corner[j] = *f->m_pVertex[j];
            m_pMesh->AddFacet(t);
        }

    CSTLModelList shells{10};
    m_pMesh->SplitShells(shells);
    m_pMesh->Clear();
    for (auto* node = shells.GetHeadPosition(); node != nullptr; node = node->pNext) {
        CSTLModel* shell = node->data;
        // One vertex, the root of the shell's tree, stands for the whole shell: inside the source
        // it marks an inner wall, which is left out. A shell without vertices is skipped.
        const tagVertexNode* root = shell->m_VertexTree.m_pRoot;
        if (root != nullptr &&
            !source.m_viewData->IsPointInside(static_cast<float>(root->x), static_cast<float>(root->y),
                                              static_cast<float>(root->z)))
            m_pMesh->AppendModel(*shell);
        delete shell;
    }
    MeasureMesh(true);
    m_pMesh->PrepareSurfaces();
    RefreshBounds();
}

// The generator fills the mesh directly. When it fails, the file name, kind and recorded
// parameters stay as they were, though m_pPrimitiveName has already been replaced.
bool TModel::CreatePrimitive(int type, const void* parameters) {
    std::wstring name;
    bool made = CreatePrimitiveGenerator(name, type, parameters, m_pMesh);
    m_pPrimitiveName = std::make_unique<std::wstring>(name);
    std::wstring retryText;
    // Only a text solid is retried, with the package's own font and the text before the
    // first ";": the parameters of the other solids are sizes, not text.
    if (!made && type == kPrimitiveText) {
        std::wstring text = kDefaultPrimitiveText;
        if (parameters != nullptr) {
            text = static_cast<const wchar_t*>(parameters);
            // "Hello;Arial" gives "Hello"; without a ";" the search returns npos and the whole
            // text is kept.
            text = text.substr(0, text.find(L';'));
        }
        retryText = text + L";" + StringToWString(platform::ResourceFolder()) + L"/NFonts/\u82f9\u65b9.ttf";
        // From here `parameters` points into retryText, which is declared outside this block
        // because the text is read again below.
        parameters = retryText.c_str();
        made = CreatePrimitiveGenerator(name, type, parameters, m_pMesh);
        *m_pPrimitiveName = name;
    }
    if (!made) return false;
    m_strFileName = name;
    InitPrimitiveModel();
    if (parameters != nullptr) {
        if (type == kPrimitiveText) {
            // After a retry this records the text with the package font, not the one passed in.
            m_strPrimitiveText = static_cast<const wchar_t*>(parameters);
        } else {
            // Four floats are read whatever the solid, so the caller must supply four even where
            // fewer matter.
            const float* sizes = static_cast<const float*>(parameters);
            std::copy(sizes, sizes + 4, m_fPrimitiveParams);
        }
    } else if (m_nPrimitiveType == kPrimitiveText) {
        m_strPrimitiveText = kDefaultPrimitiveText;
    } else if (m_nPrimitiveType >= 1 && m_nPrimitiveType <= 11) {
        // Rows are for types 1 to 11, so type 2 takes the second row, 50 and three zeros. The
        // choice goes by m_nPrimitiveType, which this method does not set.
        std::copy(kRecordedDefaults[m_nPrimitiveType - 1], kRecordedDefaults[m_nPrimitiveType - 1] + 4,
                  m_fPrimitiveParams);
    }
    return true;
}

// Needs m_strFileName and the finished mesh, since the names, measures and bounds are taken from
// them.
void TModel::InitPrimitiveModel() {
    BuildDisplayNames();
    MeasureMesh(true);
    m_pMesh->PrepareSurfaces();
    RefreshBounds();
    // A regenerated solid is already one, and the status thread reads the kind of every
    // registered model: only a new solid is written.
    if (m_nKind != kModelPrimitive) m_nKind = kModelPrimitive;
}
