#pragma once
// TaskModel: a scene model that shows a stored print task (a task file) in place of a mesh:
// its box comes from the task's layers, it can be moved, and it is drawn as tool paths. Mesh,
// support and slicing operations answer with nothing. Abstract: a concrete task model decides
// what reading a host mesh file means.

#include "model/model.h"

class TaskModel : public Model {
public:
    TaskModel();
    ~TaskModel() override;

    double ComputeArea(const double* /*matrix*/) override { return 0.0; }
    void BackupMeasures() override {}
    // The task's box; a matrix is ignored.
    CBoundBox3D GetTransformedBoundBox(const double* /*matrix*/) override { return m_boundBox; }
    bool OpenFile(const std::wstring& path) override;
    // Moves the task by the matrix's translation; rotation and scale are ignored, and
    // without a matrix nothing moves.
    void ApplyTransform(const double* matrix) override;
    void ResetTransform() override {}
    void RepairMesh() override {}
    Model* Clone() override { return nullptr; }
    bool SaveToFile(std::wstring& /*path*/) override { return false; }
    void AppendMeshTo(CSTLModel& /*mesh*/) override {}
    void CreateViewData() override {}
    void PrepareViewData() override;
    void BuildPickTrees() override {}
    void FreePickTrees() override {}
    void ResetViewMatrices() override {}
    void FlipFacets() override {}
    void ClearMirrorFlag() override {}
    void ApplyMatrix(const float* /*matrix*/, const bool& /*flip*/) override {}
    void SuspendOperation() override {}
    void ResumeOperation() override {}
    void BuildSupportViewData() override {}
    int Slice(SliceProgress& /*progress*/, const CBoundBox2D* /*plate*/) override { return 0; }
    // Adds the task's path records to the first render part, without clearing earlier ones.
    void CreatePathViewData() override;
    void CopyNormalSupports(SupportItemMap& /*target*/, int /*offset*/) override {}
    void CopySuspendSupports(SupportItemMap& /*target*/, int /*offset*/) override {}
    bool MarkOverhangFacets(float /*angle*/) override { return false; }
    bool FilterSupportSurfaces(float /*area*/) override { return false; }
    bool FindSupportEdges(float /*angle*/, float /*length*/) override { return false; }
    bool BuildSurfaceSupports(float /*distance*/) override { return false; }
    bool BuildEdgeSupports(float /*distance*/) override { return false; }
    void ClearSupportSurfaces() override {}
    void ClearSupportMeshes() override {}
    void ClearSupportEdges() override {}
    void ClearSupports() override {}
    void SetSupportLayer(int /*value*/) override {}
    CBoundBox3D GetBoundBox() override { return CBoundBox3D(); }

    CPathPlan* m_pPlan;  // owned
    float m_fTargetX = 0.0f;
    float m_fTargetY = 0.0f;
    float m_fTargetZ = 0.0f;
    std::uint8_t m_bPlacePending = 0;

private:
    void TakeLayerBounds();
};
