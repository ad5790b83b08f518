#pragma once
// What publishing to the store asks of the scene's model controller, which lives above: the
// selected models' files and pictures, the upload mode and the cancel of a running export.
// The controller implements it and the scene installs it at start-up (null before).

#include <string>
#include <vector>

class PublishScene {
public:
    // 1 when the selection's pictures are ready for the upload form.
    virtual int PrepareUploadPackage(std::vector<std::wstring>& views) = 0;
    virtual void GetSelectedModelNames(std::vector<std::wstring>& names) = 0;
    virtual void CloneSelectedModelsForExport(std::vector<std::wstring>& modelPaths,
                                              std::vector<std::wstring>& modelImages,
                                              std::wstring& coverImage) = 0;
    virtual bool ExportPublishFiles(const std::wstring& sourcePath, std::wstring& panoramaPath,
                                    std::wstring& modelPath) = 0;
    virtual void ExportPublishImages() = 0;
    virtual void ShowTooLargeModelsWarning() = 0;
    // While on, a model added to the scene does not redraw the view.
    virtual void SetUploadMode(bool on) = 0;
    virtual void SetCancelFlag() = 0;

protected:
    ~PublishScene() = default;
};

using PublishSceneSource = PublishScene* (*)();
void SetPublishSceneSource(PublishSceneSource source);
PublishScene* CurrentPublishScene();
