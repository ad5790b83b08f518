#pragma once
// What the view asks of the scene's model controller, which lives above it: the models and
// their boxes, the selection, the undo steps of a drag and the edits of the mouse, the keys
// and the context menu. The controller implements it and hands itself to GLSence; code
// without a GLSence at hand reaches it through CurrentModelControl().

#include <mutex>
#include <string>
#include <vector>

#include "geometry/geometry_types.h"

class Model;

class ModelControl {
public:
    // Copy counts above this are refused.
    static constexpr int kMaxCopyCount = 99;

    // The registry: walks and changes of it hold RegistryLock().
    virtual std::recursive_mutex& RegistryLock() = 0;
    virtual Model* FindModel(int id) = 0;
    virtual void GetModelIdList(std::vector<int>& ids) = 0;
    virtual CBoundBox3D GetModelBoundBox(int id) = 0;
    virtual void UpdateModelBounds(Model* model) = 0;
    virtual std::wstring GetGraphicText(const std::wstring& text) = 0;

    // Selection.
    virtual int GetSelectedModelCount() = 0;
    virtual int GetSelectedModelId() = 0;
    virtual void GetSelectedIds(std::vector<int>& ids) = 0;
    virtual void GetSelectionCenter(float& x, float& y, float& z) = 0;
    virtual CBoundBox3D GetSelectionBoundBox() = 0;
    virtual bool IsSelectionChanged() = 0;
    virtual bool IsSelectedBasicModel() = 0;
    virtual void SetActiveModel(int id) = 0;
    virtual int PickModelAt(int x, int y, bool additive) = 0;
    virtual void SelectModelsInRect(bool additive) = 0;
    virtual void SelectAllModels() = 0;
    virtual void ClearSelection() = 0;

    // Edits.
    virtual void AdvanceUndoStep() = 0;
    virtual void PushTransformStep(int id) = 0;
    virtual void ResetModelSupport(Model* model) = 0;
    virtual void ResetSupportOfSelectedModels() = 0;
    virtual bool AutoArrangeModels() = 0;
    virtual void DeleteSelectedModels() = 0;
    virtual void DeleteAllModels() = 0;
    virtual void CopySelectedModels(int n) = 0;
    virtual void MergeSelectedModels() = 0;
    virtual bool VoxelSizeRange(float& lowest, float& highest) = 0;
    virtual void VoxelizeSelectedModels(float cellSize) = 0;

    // The page.
    virtual void SendModelInfoToPage() = 0;
    virtual void ShowModelInfo(int id) = 0;

    // State.
    virtual int GetSlicingFlag() const = 0;
    virtual const float* PrintVolume() const = 0;
    virtual bool IsPrintView() const = 0;
    virtual bool IsPageOpen() const = 0;
    virtual bool IsUploadMode() const = 0;

protected:
    ~ModelControl() = default;
};

// The controller of the running program, installed at start-up (null before).
using ModelControlSource = ModelControl* (*)();
void SetModelControlSource(ModelControlSource source);
ModelControl* CurrentModelControl();
