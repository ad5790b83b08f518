/*
 * Holds the scene's camera, overlays, label fonts and list of drawable entries, and keeps them in
 * step with model changes. Update receives each change notification, adjusts the draw list or the
 * entry, and then refreshes bounds, camera, page information and display. The draw list and the
 * view pointer have separate mutexes, and readers get copies. The gizmo holds a copy of the
 * current label font that shares its handles, so it has to be replaced whenever the font is
 * released or resized.
 */
#include "view/gl_sence.h"

#include <algorithm>
#include <exception>

#include <glm/gtc/type_ptr.hpp>

#include "common/translation.h"
#include "model/view_data.h"
#include "platform/bundle.h"
#include "platform/console_log.h"
#include "view/camera/scene_camera.h"
#include "view/model_control.h"
#include "view/overlays/platform_renderer.h"
#include "view/overlays/scene_gizmo.h"
#include "view/overlays/view_cube.h"

GLSence::GLSence() {
    SetIdentityMatrix(m_viewMatrix);
    SetIdentityMatrix(m_dragMatrixA);
    SetIdentityMatrix(m_dragMatrixB);
    m_camera = new CSceneCamera();
    m_camera->ApplyPendingTransform();
    m_camera->SetFitDistance(288.0f, 0.8f);
    m_platformRenderer = new CPlatformRenderer();
    m_gizmo = new CSceneGizmo();
    m_viewCube = new CViewCube();
    // The offset is the negated centre of the platform: an axis from 0 to 300 gives -150. The
    // camera call below negates it again and so receives the centre itself, 150.
    for (int i = 0; i < 3; ++i) m_sceneOffset[i] = -(m_platformMin[i] + m_platformMax[i]) / 2.0f;
    m_camera->SetSceneOffset(glm::vec3(-m_sceneOffset[0], -m_sceneOffset[1], -m_sceneOffset[2]));
    m_camera->BuildHomeOrientation();
}

GLSence::~GLSence() {
    WaitForAnimation();
    delete m_camera;
    delete m_platformRenderer;
    DeleteFrameBuffer();
    // The gizmo's copy shares handles with one of the fonts, so it is dropped before they are
    // released.
    m_gizmo->m_labelFont = GLTextRenderer();
    m_fontDefault.Release();
    m_fontKorean.Release();
    m_fontThai.Release();
}

void GLSence::SetModelController(ModelControl* controller) {
    m_modelController = controller;
}

void GLSence::SetPlatformExtent(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) {
    m_platformMin[0] = xmin;
    m_platformMin[1] = ymin;
    m_platformMin[2] = zmin;
    m_platformMax[0] = xmax;
    m_platformMax[1] = ymax;
    m_platformMax[2] = zmax;
}

// The controller's print volume takes precedence, laid out as minimum x, y, z followed by maximum
// x, y, z. Without a controller or a volume, the platform extent stands in.
CBoundBox3D GLSence::GetPrintVolumeBox() const {
    CBoundBox3D box;
    const float* v = m_modelController != nullptr ? m_modelController->PrintVolume() : nullptr;
    if (v == nullptr) {
        box.m_ptMin = CPoint3D(m_platformMin[0], m_platformMin[1], m_platformMin[2]);
        box.m_ptMax = CPoint3D(m_platformMax[0], m_platformMax[1], m_platformMax[2]);
        return box;
    }
    box.m_ptMin = CPoint3D(v[0], v[1], v[2]);
    box.m_ptMax = CPoint3D(v[3], v[4], v[5]);
    return box;
}

void GLSence::SetView(std::shared_ptr<ViewRedrawTarget> view) {
    std::lock_guard<std::mutex> lock(m_viewMutex);
    m_view = view;
    m_camera->SetView(std::move(view));
}

std::shared_ptr<ViewRedrawTarget> GLSence::GetView() const {
    std::lock_guard<std::mutex> lock(m_viewMutex);
    return m_view;
}

void GLSence::RequestRedraw() const {
    // The local pointer keeps the view alive during the call, and GetView has already released the
    // mutex by then.
    if (auto view = GetView()) view->setNeedsDisplay(true);
}

// Null entries are dropped, so Update can pass a model's view data unchecked. Duplicates are not
// filtered.
void GLSence::AppendEntry(ViewData* entry) {
    if (entry == nullptr) return;
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_drawList.push_back(entry);
}

void GLSence::AddToDrawList(ViewData* entry) {
    AppendEntry(entry);
}

// Sources other than a Model are ignored. The switch handles what is specific to each change; the
// steps after it run for every kind, including those the switch does not name.
void GLSence::Update(Obersverable* source) {
    auto* model = dynamic_cast<Model*>(source);
    if (model == nullptr) return;
    ViewData* entry = model->m_viewData;
    switch (model->ChangeKind) {
        case kChangeRemoved:
            RemoveFromDrawList(static_cast<int>(model->m_nId));
            break;
        case kChangeChanged:
            // Only sets a flag here; no GL call is made during the notification.
            if (entry != nullptr) entry->m_buffersDirty = 1;
            break;
        case kChangeAddedArrange:
            if (m_arrangeOnAdd && m_modelController != nullptr) {
                m_modelController->AutoArrangeModels();
            } else {
                // This call refreshes m_selectionCentre, so it has to precede the copy into the
                // gizmo.
                UpdateGizmoPosition();
                m_gizmo->m_centre =
                    glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
            }
            AppendEntry(entry);
            break;
        case kChangeAddedInPlace:
            if (entry != nullptr) entry->m_selected = 1;
            UpdateGizmoPosition();
            m_gizmo->m_centre = glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
            AppendEntry(entry);
            break;
        default:
            break;
    }
    if (m_modelController != nullptr) m_modelController->UpdateModelBounds(model);
    if (m_autoFitCamera) FitCameraToScene();
    if (m_modelController != nullptr) PushModelInfo(m_modelController->GetSelectedModelId(), false);
    // The page's model line stays with the selected model through every change of a model;
    // a model on its way out is no longer worth showing.
    if (m_modelController != nullptr && !m_modelController->IsUploadMode() &&
        model->ChangeKind != kChangeRemoved)
        m_modelController->SendModelInfoToPage();
    // In upload mode neither the page line nor the redraw is triggered from here.
    if (m_modelController == nullptr || !m_modelController->IsUploadMode()) RequestRedraw();
}

// Copies the pointers, not the entries, so the list can be walked without holding the mutex.
std::vector<ViewData*> GLSence::DrawListSnapshot() const {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    return m_drawList;
}

void GLSence::ClearDrawList() {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_drawList.clear();
}

// The selection centre is refreshed in every case, but the camera targets it only when rotation
// around the selection is on and something is selected. Otherwise it targets the centre of the
// print volume.
void GLSence::UpdateGizmoPosition() {
    if (m_modelController == nullptr) return;
    m_modelController->GetSelectionCenter(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
    if (m_rotateAroundSelection && m_modelController->GetSelectedModelCount() != 0) {
        SetCameraTarget(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
        return;
    }
    const glm::vec3 centre = PrintVolumeCentre();
    SetCameraTarget(centre.x, centre.y, centre.z);
}

// From 2000 pixels up the size grows with the width: 2560 gives 14 and 3840 gives 21. Narrower
// windows share one fixed size.
float GLSence::LabelPixelSizeFor(int windowWidth) {
    return windowWidth >= 2000 ? static_cast<float>(windowWidth) * 14.0f / 2560.0f : 12.32f;
}

void GLSence::LoadFont(GLTextRenderer& font, const char* file) {
    std::string folder = platform::ResourceFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string path = folder + "NFonts" + file;
    m_labelPixelSize = LabelPixelSizeFor(m_windowSize[0]);
    try {
        // The font is initialised with whole pixels, so 12.32 becomes 12, while m_labelPixelSize
        // keeps the fraction.
        font.Init(path, static_cast<int>(m_labelPixelSize));
    } catch (const std::exception& e) {
        // The renderer stays unloaded; labels are then not drawn.
        font.Release();
        platform::ConsoleLog(e.what());
    }
}

void GLSence::LoadFontChinese() {
    LoadFont(m_fontDefault, "/Monaco_Yahei.ttf");
}

void GLSence::LoadFontKorean() {
    LoadFont(m_fontKorean, "/Malgun Gothic.ttf");
}

void GLSence::LoadFontThai() {
    LoadFont(m_fontThai, "/Courier MonoThai.ttf");
}

// Loads only the font the language needs, after releasing all three. If loading fails,
// m_currentFont stays null and the gizmo keeps an empty font, while m_fontSet already holds the
// new choice.
bool GLSence::SetCurrentLanguage(int language) {
    m_fontSet = LabelFontSetForLanguage(language);
    // The gizmo's copy shares the handles about to be released: drop it first.
    m_gizmo->m_labelFont = GLTextRenderer();
    m_currentFont = nullptr;
    m_fontDefault.Release();
    m_fontKorean.Release();
    m_fontThai.Release();
    GLTextRenderer* font = &m_fontDefault;
    if (m_fontSet == 1) {
        LoadFontKorean();
        font = &m_fontKorean;
    } else if (m_fontSet == 2) {
        LoadFontThai();
        font = &m_fontThai;
    } else {
        LoadFontChinese();
    }
    if (!font->IsInitialised()) {
        platform::ConsoleLog("SetCurrentLanguage failed!");
        return false;
    }
    m_currentFont = font;
    m_gizmo->m_labelFont = *font;
    return true;
}

void GLSence::UpdateLabelFontSize() {
    const float size = LabelPixelSizeFor(m_windowSize[0]);
    m_labelPixelSize = size;
    if (m_currentFont == nullptr) return;
    if (m_currentFont->IsInitialised()) m_currentFont->SetPixelSize(size);
    // The gizmo has its own copy, which would otherwise keep the state from before the resize.
    m_gizmo->m_labelFont = *m_currentFont;
}
