#pragma once
// MergeModel: a group of scene models handled as one object (the user's merge, or a
// short-lived group that saves several models into one native file). It has no mesh of
// its own: every operation combines its members' answers or is passed on to them, in
// member order. Members are TModels or other groups, so groups nest.
//
// Frames: a member is placed by (group model matrix) x (member model matrix), 4 x 4 floats,
// column-major, the product as GLM's mat4 product.
//
// Ownership: the group owns its members and destroys them with itself. Its render data
// lists the members' render parts without owning them; the support parts it took over from
// its members in BuildSupportViewData are its own.
//
// Threads: one operation at a time (the scene manager's); SuspendOperation and
// ResumeOperation may come from another thread and only set the members' abort flags.

#include <vector>

#include "model/model.h"

class MergeModel : public Model {
public:
    MergeModel();
    ~MergeModel() override;

    // Appends the member and adds its volume and area (not its counts).
    void AddModel(Model* model);
    // Vertex and facet counts as the sums over the members.
    void RecalcBounds();
    // "<first member's stem>(Merged File).zq3" into all three names; nothing when empty.
    void BuildName();

    double ComputeArea(const double* matrix) override;
    void BackupMeasures() override;
    CBoundBox3D GetTransformedBoundBox(const double* matrix) override;
    bool OpenFile(const std::wstring& path) override;
    bool ReadFromHostFile(const std::wstring& path) override;
    // Bakes each member's transform, then the group's, into the member meshes.
    void ApplyTransform(const double* matrix) override;
    void ResetTransform() override;
    void RepairMesh() override;
    // One new TModel holding every member mesh in the group's frame; the caller owns it.
    Model* Clone() override;
    // The members' meshes (as they are: bake transforms first) as one native file.
    bool SaveToFile(std::wstring& path) override;
    void AppendMeshTo(CSTLModel& mesh) override;
    void CreateViewData() override;
    // Gathers the members' render parts into the group's list, in the group's frame.
    void PrepareViewData() override;
    void BuildPickTrees() override;
    void FreePickTrees() override;
    void ResetViewMatrices() override;
    void FlipFacets() override;
    void ClearMirrorFlag() override;
    void ApplyMatrix(const float matrix[16], const bool& flip) override;
    void SuspendOperation() override;
    void ResumeOperation() override;
    // Rebuilds every member's support preview and takes the items over, ids offset so that
    // members never collide.
    void BuildSupportViewData() override;
    int Slice(SliceProgress& progress, const CBoundBox2D* plate) override;
    void CopyNormalSupports(SupportItemMap& target, int offset) override;
    void CopySuspendSupports(SupportItemMap& target, int offset) override;
    bool MarkOverhangFacets(float angle) override;
    bool FilterSupportSurfaces(float area) override;
    bool FindSupportEdges(float angle, float length) override;
    bool BuildSurfaceSupports(float distance) override;
    bool BuildEdgeSupports(float distance) override;
    void ClearSupportSurfaces() override;
    void ClearSupportMeshes() override;
    void ClearSupportEdges() override;
    void ClearSupports() override;
    void SetSupportLayer(int value) override;
    CBoundBox3D GetBoundBox() override;

    // In the order added; the scene manager takes members out directly when it undoes a
    // merge.
    std::vector<Model*> m_members;

private:
    template <class Fn>
    void ForEachMember(Fn fn) {
        for (Model* m : m_members) {
            if (m != nullptr) fn(*m);
        }
    }
    // base x the member's model matrix, widened to doubles; base is the given matrix
    // narrowed to floats, or the group's model matrix.
    void MemberMatrix(const double* matrix, const Model& member, double out[16]) const;
};
