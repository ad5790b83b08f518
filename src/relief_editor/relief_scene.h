#pragma once
// What the relief conversion asks of the scene's model controller, which lives above: the
// preview model of the session, the saved relief models and the relief view. The controller
// implements it and the scene installs it at start-up (null before).

#include <string>
#include <vector>

class GLSence;
struct Surface;

class ReliefScene {
public:
    virtual void RemoveReliefModel() = 0;
    virtual void PreviewPlainRelief(std::vector<Surface>& surfaces, const std::wstring& name) = 0;
    virtual void PreviewTemplateRelief(std::vector<Surface>& surfaces, const std::wstring& name) = 0;
    virtual void PreviewPhotoFrameRelief(std::vector<Surface>& surfaces, const std::wstring& name) = 0;
    virtual void SaveReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) = 0;
    virtual void SaveTemplateReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) = 0;
    virtual void SavePhotoFrameReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) = 0;
    virtual void SetReliefViewShown(bool shown) = 0;
    // The renderer the scene is bound to, or null before.
    virtual GLSence* Scene() const = 0;

protected:
    ~ReliefScene() = default;
};

using ReliefSceneSource = ReliefScene* (*)();
void SetReliefSceneSource(ReliefSceneSource source);
ReliefScene* CurrentReliefScene();
