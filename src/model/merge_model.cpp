/*
 * Handles a list of models as one by walking the member list and combining or passing on what the
 * members answer. Measures, boxes and render parts are placed by the product of the group's matrix
 * and the member's, while saving and slicing first pour the member meshes into one temporary mesh
 * as they stand. Nested groups work through the same virtual calls, so the outer group hands down
 * a matrix that already contains the inner one's. Null entries in the list are skipped. Support
 * previews are built by the members and then move up into the group, which from then on answers
 * for deleting them.
 */
#include "model/merge_model.h"

#include <algorithm>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <unordered_set>

#include "geometry/stl_model.h"
#include "model/t_model.h"
#include "toolpath/slice_model.h"

namespace {

// Set on the vertex tree of a merged mesh while it is still empty, so it is in force for the first
// facet appended.
constexpr double kGroupVertexTolerance = 1e-6;

glm::mat4 Mat(const float m[16]) {
    return glm::make_mat4(m);
}

void Widen(const glm::mat4& m, double out[16]) {
    const float* p = glm::value_ptr(m);
    for (int i = 0; i < 16; ++i) out[i] = p[i];
}

// Union of two boxes, taken per axis: z ranges 0..10 and 5..20 give 0..20.
void Grow(CBoundBox3D& box, const CBoundBox3D& other) {
    box.m_ptMin.x = std::min(box.m_ptMin.x, other.m_ptMin.x);
    box.m_ptMin.y = std::min(box.m_ptMin.y, other.m_ptMin.y);
    box.m_ptMin.z = std::min(box.m_ptMin.z, other.m_ptMin.z);
    box.m_ptMax.x = std::max(box.m_ptMax.x, other.m_ptMax.x);
    box.m_ptMax.y = std::max(box.m_ptMax.y, other.m_ptMax.y);
    box.m_ptMax.z = std::max(box.m_ptMax.z, other.m_ptMax.z);
}

std::unique_ptr<CSTLModel> GroupMesh() {
    auto mesh = std::make_unique<CSTLModel>();
    mesh->m_VertexTree.m_dTolerance = kGroupVertexTolerance;
    return mesh;
}

}  // namespace

MergeModel::MergeModel() {
    m_bGroup = 1;
}

MergeModel::~MergeModel() {
    // Support parts taken over from the members are listed here only; the members' own
    // parts go with the members.
    std::unordered_set<DataModel*> memberParts;
    // The parts are collected while the members are alive, because deleting a member takes its own
    // parts with it and nothing could be looked up afterwards.
    ForEachMember([&](Model& m) {
        for (DataModel* part : m.m_viewData->m_dataModels) memberParts.insert(part);
    });
    std::vector<DataModel*> taken;
    // What remains is what the group took over. The test on the kind also spares mesh parts whose
    // member was lifted out of the list before: such a part is still listed here but no longer
    // found among the members' parts.
    for (DataModel* part : m_viewData->m_dataModels) {
        if (part != nullptr && part->m_kind != kPartMesh && memberParts.count(part) == 0)
            taken.push_back(part);
    }
    // Emptied before the members go, so that the view data, which the base destructor deletes
    // later, holds no pointer to a part that is already gone.
    m_viewData->m_dataModels.clear();
    ForEachMember([](Model& m) { delete &m; });
    m_members.clear();
    for (DataModel* part : taken) delete part;
}

// The model must not be null here, although the loops over the members tolerate null. Volume and
// area are added as they stand at this moment; a later change in the member reaches the totals
// only when they are summed again.
void MergeModel::AddModel(Model* model) {
    m_members.push_back(model);
    m_dVolume += model->m_dVolume;
    m_dArea += model->m_dArea;
}

// Sums the counts stored in the members, so a nested group must have its own counts up to date
// first.
void MergeModel::RecalcBounds() {
    m_nVertexNum = m_nFacetNum = 0;
    ForEachMember([this](Model& m) {
        m_nVertexNum += m.m_nVertexNum;
        m_nFacetNum += m.m_nFacetNum;
    });
}

// Cutting at the first bracket keeps the suffix from piling up when a merged file is merged again:
// "part(Merged File).zq3" gives the same name once more.
void MergeModel::BuildName() {
    if (m_members.empty() || m_members.front() == nullptr) return;
    const std::wstring& source = m_members.front()->m_strFileName;
    std::wstring name;
    const std::size_t bracket = source.find(L'(');
    if (bracket != std::wstring::npos) {
        name = source.substr(0, bracket);
    } else {
        std::wstring drive, folder, extension;
        SplitModelPath(source, drive, folder, name, extension);
    }
    name += L"(Merged File).zq3";
    // The suffix has 17 characters, so a stem of 24 or more is shortened. The result is 18 + 4 +
    // 18 = 40 characters, and its tail keeps the whole suffix.
    if (name.size() > 40) name = name.substr(0, 18) + L"...." + name.substr(name.size() - 18);
    m_strFileName = m_strDisplayPath = m_strShortName = name;
}

// A given matrix replaces the group's own instead of being multiplied with it, so it must already
// include it. That is what makes nesting work: the outer group passes outer x inner, and the inner
// group adds just its member's matrix.
void MergeModel::MemberMatrix(const double* matrix, const Model& member, double out[16]) const {
    glm::mat4 base;
    if (matrix != nullptr) {
        float narrowed[16];
        for (int i = 0; i < 16; ++i) narrowed[i] = static_cast<float>(matrix[i]);
        base = Mat(narrowed);
    } else {
        base = Mat(m_viewData->m_matrix);
    }
    Widen(base * Mat(member.m_viewData->m_matrix), out);
}

// Each member stores its area under the composed matrix in its own field, which is then summed, so
// the call changes the members' areas as well as the group's.
double MergeModel::ComputeArea(const double* matrix) {
    m_dArea = 0.0;
    ForEachMember([&](Model& m) {
        double composed[16];
        MemberMatrix(matrix, m, composed);
        m.ComputeArea(composed);
        m_dArea += m.m_dArea;
    });
    return m_dArea;
}

void MergeModel::BackupMeasures() {
    m_dSavedVolume = m_dVolume;
    m_dSavedArea = m_dArea;
}

// The result encloses the members' boxes, each computed in the final frame. A group without
// members returns the box as constructed.
CBoundBox3D MergeModel::GetTransformedBoundBox(const double* matrix) {
    CBoundBox3D box;
    ForEachMember([&](Model& m) {
        double composed[16];
        MemberMatrix(matrix, m, composed);
        Grow(box, m.GetTransformedBoundBox(composed));
    });
    return box;
}

CBoundBox3D MergeModel::GetBoundBox() {
    CBoundBox3D box;
    ForEachMember([&box](Model& m) { Grow(box, m.GetBoundBox()); });
    return box;
}

// A group is put together with AddModel and not read from disk, so both ways of opening a file
// report failure.
bool MergeModel::OpenFile(const std::wstring& /*path*/) {
    return false;
}

bool MergeModel::ReadFromHostFile(const std::wstring& /*path*/) {
    return false;
}

// The argument is ignored; the matrices stored in the view data count. Each member bakes its own
// matrix first and the group's second, the same order as group x member. The group's matrix and
// mirror flag are not reset here, so a second call bakes them again unless they were reset in
// between.
void MergeModel::ApplyTransform(const double* /*matrix*/) {
    m_dVolume = m_dArea = 0.0;
    float matrix[16];
    std::copy(m_viewData->m_matrix, m_viewData->m_matrix + 16, matrix);
    const bool mirrored = m_viewData->m_mirrored != 0;
    ForEachMember([&](Model& m) {
        m.ApplyTransform(nullptr);
        m.ApplyMatrix(matrix, mirrored);
        m_dVolume += m.m_dVolume;
        m_dArea += m.m_dArea;
    });
    RecalcBounds();
}

void MergeModel::ResetTransform() {
    float identity[16];
    SetIdentityMatrix(identity);
    m_viewData->TransformFlagged(identity);
}

void MergeModel::RepairMesh() {
    ForEachMember([](Model& m) { m.RepairMesh(); });
}

// The result leaves out the group's own matrix. A nested group's Clone returns a TModel in that
// group's frame, which makes the static cast valid, and the nested group's matrix is then applied
// below like a mesh member's.
Model* MergeModel::Clone() {
    auto* result = new TModel();
    ForEachMember([result](Model& m) {
        TModel* copy = nullptr;
        if (auto* mesh = dynamic_cast<TModel*>(&m)) {
            copy = new TModel(*mesh);
        } else if (auto* group = dynamic_cast<MergeModel*>(&m)) {
            copy = static_cast<TModel*>(group->Clone());
        } else {
            return;
        }
        double matrix[16];
        Widen(Mat(m.m_viewData->m_matrix), matrix);
        copy->ApplyTransform(matrix);
        // Mirroring reverses the winding of the facets, so they are flipped back and the flag is
        // cleared, since the mesh itself now holds the mirrored shape.
        if (m.m_viewData->m_mirrored) {
            copy->m_pMesh->FlipFacets();
            copy->m_viewData->m_mirrored = 0;
        }
        result->AppendModelFrom(*copy);
        delete copy;
    });
    result->m_strFileName = m_strFileName;
    result->m_strDisplayPath = m_strDisplayPath;
    result->m_strShortName = m_strShortName;
    result->RefreshBounds();
    result->m_pMesh->PrepareSurfaces();
    result->BackupMeasures();
    return result;
}

bool MergeModel::SaveToFile(std::wstring& path) {
    std::unique_ptr<CSTLModel> mesh = GroupMesh();
    AppendMeshTo(*mesh);
    return TModel::WriteNativeFile(path, *mesh, m_viewData->m_baseColour);
}

void MergeModel::AppendMeshTo(CSTLModel& mesh) {
    ForEachMember([&mesh](Model& m) {
        if (dynamic_cast<TModel*>(&m) != nullptr || dynamic_cast<MergeModel*>(&m) != nullptr)
            m.AppendMeshTo(mesh);
    });
}

void MergeModel::CreateViewData() {
    ForEachMember([](Model& m) { m.CreateViewData(); });
}

// Swapping the list away deletes no part. Each call multiplies onto the matrix a part already has,
// so on entry that must be the part's own placement alone. The exclusive or lets two mirrorings
// cancel: 1 ^ 1 = 0.
void MergeModel::PrepareViewData() {
    std::vector<DataModel*>().swap(m_viewData->m_dataModels);
    const glm::mat4 group = Mat(m_viewData->m_matrix);
    ForEachMember([&](Model& m) {
        const glm::mat4 placed = group * Mat(m.m_viewData->m_matrix);
        for (DataModel* part : m.m_viewData->m_dataModels) {
            part->ClearGroup1();
            const glm::mat4 own = placed * Mat(part->m_matrix);
            std::copy(glm::value_ptr(own), glm::value_ptr(own) + 16, part->m_matrix);
            part->m_mirrorState ^= m.m_viewData->m_mirrored;
            m_viewData->m_dataModels.push_back(part);
        }
    });
}

void MergeModel::BuildPickTrees() {
    ForEachMember([](Model& m) { m.BuildPickTrees(); });
}

void MergeModel::FreePickTrees() {
    ForEachMember([](Model& m) { m.FreePickTrees(); });
}

void MergeModel::ResetViewMatrices() {
    ForEachMember([](Model& m) { m.ResetViewMatrices(); });
    for (int i = 0; i < 3; ++i) {
        m_viewData->m_rotation[i] = 0.0f;
        m_viewData->m_translation[i] = 0.0f;
        m_viewData->m_scale[i] = 1.0f;
    }
    IdentityViewDataMatrices();
}

void MergeModel::FlipFacets() {
    ForEachMember([](Model& m) { m.FlipFacets(); });
}

// The parts carry their own mirror state, which PrepareViewData combines with the member's flag,
// so both have to be cleared.
void MergeModel::ClearMirrorFlag() {
    ForEachMember([](Model& m) {
        m.ClearMirrorFlag();
        for (DataModel* part : m.m_viewData->m_dataModels) part->m_mirrorState = 0;
    });
    m_viewData->m_mirrored = 0;
}

void MergeModel::ApplyMatrix(const float matrix[16], const bool& flip) {
    ForEachMember([&](Model& m) { m.ApplyMatrix(matrix, flip); });
}

void MergeModel::SuspendOperation() {
    ForEachMember([](Model& m) { m.SuspendOperation(); });
}

void MergeModel::ResumeOperation() {
    ForEachMember([](Model& m) { m.ResumeOperation(); });
}

void MergeModel::BuildSupportViewData() {
    DestroySupportItems();
    ForEachMember([](Model& m) { m.BuildSupportViewData(); });
    int offset = 0;
    ForEachMember([&](Model& m) {
        // Worked out before the copies, so it does not depend on what they leave in the member's
        // maps. A member with 3 surface and 2 edge supports moves the next member's ids up by 5.
        const int next = offset + static_cast<int>(m.m_surfaceSupports.size() + m.m_edgeSupports.size());
        m.CopyNormalSupports(m_surfaceSupports, offset);
        m.CopySuspendSupports(m_edgeSupports, offset);
        offset = next;
    });
    for (SupportItemMap* map : {&m_surfaceSupports, &m_edgeSupports}) {
        for (auto& [id, item] : *map) {
            for (DataModel* part : {item->meshView, item->regionView}) {
                if (part != nullptr) m_viewData->m_dataModels.push_back(part);
            }
        }
    }
    // Comes last, because until the copies are done the members' maps are the only record of the
    // items.
    ForEachMember([](Model& m) { m.ClearSupports(); });
}

// The merged mesh lives only in the inner block, so its memory is free again before the export
// starts. A slicing result other than done is returned unchanged; otherwise the caller gets
// ExportTask's result.
int MergeModel::Slice(SliceProgress& progress, const CBoundBox2D* plate) {
    int sliced;
    {
        std::unique_ptr<CSTLModel> mesh = GroupMesh();
        AppendMeshTo(*mesh);
        sliced = SliceModel(*mesh, nullptr, m_sliceParam, progress, plate);
    }
    if (sliced != kSliceModelDone) return sliced;
    std::uint8_t user[kTaskNameRecordLength] = {};
    const char16_t name[] = u"User Name";
    // Writes UTF-16 with the low byte first. The characters are ASCII, so the high bytes can stay
    // at the zero they were initialised to.
    for (std::size_t i = 0; name[i] != 0; ++i) user[2 * i] = static_cast<std::uint8_t>(name[i]);
    return ExportTask(user);
}

// A nested group hands its own items (which its BuildSupportViewData collected from its
// members) to the outer group, so they reach the outer preview like a mesh model's.
void MergeModel::CopyNormalSupports(SupportItemMap& target, int offset) {
    CopySupportItems(m_surfaceSupports, target, offset);
}

void MergeModel::CopySuspendSupports(SupportItemMap& target, int offset) {
    CopySupportItems(m_edgeSupports, target, offset);
}

// The members' results are not passed on: this and the four support steps below return true even
// for an empty group.
bool MergeModel::MarkOverhangFacets(float angle) {
    ForEachMember([angle](Model& m) { m.MarkOverhangFacets(angle); });
    return true;
}

bool MergeModel::FilterSupportSurfaces(float area) {
    ForEachMember([area](Model& m) { m.FilterSupportSurfaces(area); });
    return true;
}

bool MergeModel::FindSupportEdges(float angle, float length) {
    ForEachMember([=](Model& m) { m.FindSupportEdges(angle, length); });
    return true;
}

bool MergeModel::BuildSurfaceSupports(float distance) {
    ForEachMember([distance](Model& m) { m.BuildSurfaceSupports(distance); });
    return true;
}

bool MergeModel::BuildEdgeSupports(float distance) {
    ForEachMember([distance](Model& m) { m.BuildEdgeSupports(distance); });
    return true;
}

void MergeModel::ClearSupportSurfaces() {
    ForEachMember([](Model& m) { m.ClearSupportSurfaces(); });
}

void MergeModel::ClearSupportMeshes() {
    ForEachMember([](Model& m) { m.ClearSupportMeshes(); });
}

void MergeModel::ClearSupportEdges() {
    ForEachMember([](Model& m) { m.ClearSupportEdges(); });
}

// Unlike the three calls above, this touches the group alone and not its members. The maps are
// emptied without deleting the items, so they must have been handed over before, as an outer group
// does in BuildSupportViewData.
void MergeModel::ClearSupports() {
    m_surfaceSupports.clear();
    m_edgeSupports.clear();
    m_viewData->RemoveFlagged();
}

void MergeModel::SetSupportLayer(int value) {
    ForEachMember([value](Model& m) { m.SetSupportLayer(value); });
}
