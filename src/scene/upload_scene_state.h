#pragma once
// What an upload export changes in the scene and gives back afterwards: made by
// ModelController::PrepareUploadPackage, taken over and destroyed by
// ModelController::ExportModelsForUpload.

#include <map>
#include <vector>

struct UploadSceneState {
    std::vector<int> selectedIds;
    // Every registered model's selected flag at the start.
    std::map<int, bool> selected;
    bool clipPlaneOn = false;
    int renderMode = 1;
};

// The file kinds ModelController::SaveModelsToFile writes: the native file with its colour
// header, or binary STL.
enum class ModelFileFormat { kNative, kBinaryStl };
