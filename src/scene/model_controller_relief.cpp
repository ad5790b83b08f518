// Relief models of the image editor: the preview that follows every change of the picture,
// the saves that make it a mesh model of the scene (with the frame of the template and
// photo-frame shapes beside it), and the removal when the editor is left without saving.
//
// Placement: a relief is centred on the print volume by the x-y extent of its triangles
// (frame included for the framed previews), then turned upright as its shape asks. Every
// placement step sets only the pending values it names and folds them into the model matrix.

#include "common/text_conversions.h"
#include "model/relief_frames.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "relief_editor/image_model.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// Previews rework one flagged model: it is found or made, given a mesh, placed, and handed to
// FinishReliefPreview, which registers a new one and notifies its observers. A save rebuilds that
// same model as a full mesh, records an undo step, arranges the plate and returns to the normal
// view through LeaveReliefView. Previews and saves move to the main thread first and then hold
// m_registryLock throughout the change. Surface previews also watch m_cancelled, which can stop
// them between stages.
constexpr int kShapeTemplate = 3;
constexpr int kShapePhotoFrame = 7;
// Lifts the upright photo-frame preview onto the plate.
constexpr float kPhotoFrameLift = 37.064f;

const float kNoTurn[3] = {0.0f, 0.0f, 0.0f};
const float kNoMove[3] = {0.0f, 0.0f, 0.0f};

}  // namespace

void ModelController::LoadLocalStepImage(const std::wstring& path) {
    ImageModel* image = ImageModel::shareInstance();
    image->OpenImage(WStringToString(path));
    image->SetPrinterSize(static_cast<int>(m_printVolume[0]), static_cast<int>(m_printVolume[1]), 500, 500);
    SetReliefViewShown(true);
    // The picture is opened and the relief view shown even without a scene; only the drawing flags
    // and the camera need one.
    if (m_scene == nullptr) return;
    m_scene->m_drawGroup1 = m_scene->m_drawGroup2 = m_scene->m_drawGroup3 = m_scene->m_drawGroup4 = false;
    m_scene->m_showLayerPreview = false;
    m_scene->m_reliefView = true;
    m_scene->ResetCamera();
}

bool ModelController::HasReliefModel() {
    return FindReliefModel() != nullptr;
}

// Gives null when no model carries the preview flag. Previews then make a new model, while saves
// have nothing to convert.
Model* ModelController::FindReliefModel() {
    Model* relief = nullptr;
    ForEachModel([&relief](Model* model) {
        if (model->m_bReliefPreview) relief = model;  // ascending ids: the last one is the highest
    });
    return relief;
}

void ModelController::RemoveReliefModel() {
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([&] { RemoveReliefModel(); });
        return;
    }
    // Notified removed, taken out of the registry and destroyed on the main thread.
    if (Model* relief = FindReliefModel()) RemoveModel(relief);
}

// The model must have view data. Turns pass the plate centre or the origin as cx, cy, and each
// call adds to the matrix left by the one before, so the order of calls matters. m_scale is
// neither set nor reset here; callers must see that it is 1 before a further step, or the scale
// would be applied again.
void ModelController::ApplyReliefTransform(Model* model, const float rotation[3], const float translation[3],
                                           float cx, float cy) {
    ViewData& view = *model->m_viewData;
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = rotation[i];
        view.m_translation[i] = translation[i];
    }
    ApplyModelTransform(view, cx, cy, 0.0f);
    // The values are in the matrix now; left pending they would be drawn twice.
    for (int i = 0; i < 3; ++i) view.m_rotation[i] = view.m_translation[i] = 0.0f;
}

void ModelController::CentreReliefModel(Model* model, float extentCentreX, float extentCentreY,
                                        float rotateX) {
    ViewData& view = *model->m_viewData;
    view.m_selected = 1;
    // The same model is placed anew for each preview, so the matrices start from identity;
    // otherwise the placements would add up.
    model->IdentityViewDataMatrices();
    for (float& s : view.m_scale) s = 1.0f;
    const float turn[3] = {rotateX, 0.0f, 0.0f};
    // For a volume from 0 to 200 in x and triangles from 20 to 40, the move is 100 - 30 = 70 and
    // the relief lies from 90 to 110.
    const float move[3] = {(m_printVolume[0] + m_printVolume[3]) / 2 - extentCentreX,
                           (m_printVolume[1] + m_printVolume[4]) / 2 - extentCentreY, 0.0f};
    ApplyReliefTransform(model, turn, move, 0.0f, 0.0f);
}

void ModelController::PreviewPlainRelief(std::vector<Surface>& surfaces, const std::wstring& name) {
    PreviewRelief(surfaces, name, 0);
}

void ModelController::PreviewTemplateRelief(std::vector<Surface>& surfaces, const std::wstring& name) {
    PreviewRelief(surfaces, name, kShapeTemplate);
}

void ModelController::PreviewPhotoFrameRelief(std::vector<Surface>& surfaces, const std::wstring& name) {
    PreviewRelief(surfaces, name, kShapePhotoFrame);
}

void ModelController::PreviewRelief(std::vector<Surface>& surfaces, const std::wstring& name, int shape) {
    // The relief model is drawn while it changes: it changes on the main thread.
    if (!platform::MainQueue::IsMainThread()) {
        // Capturing by reference is sound only because RunSync returns after the call has run.
        platform::MainQueue::RunSync([&] { PreviewRelief(surfaces, name, shape); });
        return;
    }
    // The status thread counts the selected models under the registry lock: the relief
    // model changes under it too.
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    // A plain relief has no frame, so the pointer stays null and the append is skipped.
    const ReliefFrameMesh* frame = shape == kShapeTemplate     ? &TemplateReliefFrame()
                                   : shape == kShapePhotoFrame ? &PhotoReliefFrame()
                                                               : nullptr;
    // The frame's triangles join the caller's vector, so the extent and the mesh below cover both.
    // A false result ends the preview before a model is looked up or made.
    if (frame != nullptr &&
        !AppendFrameSurfaces(*frame, surfaces, true, [this] { return m_cancelled.load(); })) {
        // Lowered on each way out of the work below, so a cancellation stops this preview and not
        // the next one.
        m_cancelled.store(false);
        return;
    }
    Model* existing = FindReliefModel();
    auto* model = existing != nullptr ? dynamic_cast<TModel*>(existing) : new TModel();
    // The cast gives null when the flagged model is not a TModel; it is then left as it is.
    if (model == nullptr) {
        m_cancelled.store(false);
        return;
    }
    const bool created = existing == nullptr;
    const SurfaceExtent extent = ComputeSurfaceExtent(surfaces);
    // Last test before the mesh is replaced: an existing preview keeps its former shape, and a new
    // model is destroyed because it was never registered. With no surfaces the test is left to
    // FinishReliefPreview.
    if (!surfaces.empty() && m_cancelled.load()) {
        if (created) DestroyModelsOnMainThread({model});
        m_cancelled.store(false);
        return;
    }
    model->PreviewFromSurfaces(surfaces, name);
    CentreReliefModel(model, extent.CentreX(), extent.CentreY(), 0.0f);
    const float cx = (m_printVolume[0] + m_printVolume[3]) / 2,
                cy = (m_printVolume[1] + m_printVolume[4]) / 2;
    if (shape == kShapeTemplate) {
        // Turning by 90 degrees about x makes the y extent the height, half of it below the plate.
        // For y from 0 to 120 the model then spans -60 to 60, and the lift of 60 sets it on the
        // plate.
        const float upright[3] = {90.0f, 0.0f, 0.0f};
        ApplyReliefTransform(model, upright, kNoMove, cx, cy);
        const float lift[3] = {0.0f, 0.0f, (extent.maxY - extent.minY) / 2};
        ApplyReliefTransform(model, kNoTurn, lift, 0.0f, 0.0f);
    } else if (shape == kShapePhotoFrame) {
        // Lean and facing are separate calls so that the turn about z surely follows the turn
        // about x. The lift is a constant here, not derived from the extent.
        const float leaning[3] = {80.0f, 0.0f, 0.0f};
        ApplyReliefTransform(model, leaning, kNoMove, cx, cy);
        const float facing[3] = {0.0f, 0.0f, 90.0f};
        ApplyReliefTransform(model, facing, kNoMove, cx, cy);
        const float lift[3] = {0.0f, 0.0f, kPhotoFrameLift};
        ApplyReliefTransform(model, kNoTurn, lift, 0.0f, 0.0f);
    }
    FinishReliefPreview(model, created, true);
}

// Takes ownership of a model made by the caller: it is either registered or destroyed here. No
// undo record is pushed, so the many previews of one editing session leave the history alone.
void ModelController::FinishReliefPreview(Model* model, bool created, bool checkCancel) {
    if (checkCancel && m_cancelled.load()) {
        // Never registered nor drawn: nothing else knows the new model.
        if (created) DestroyModelsOnMainThread({model});
        m_cancelled.store(false);
        return;
    }
    if (created) {
        // The scene must be an observer before Notify, or it would not hear of the new model.
        if (m_scene != nullptr) model->m_observers.push_back(m_scene);
        model->ChangeKind = kChangeAddedArrange;
        if (!RegisterModel(model)) {
            DestroyModelsOnMainThread({model});
            m_cancelled.store(false);
            return;
        }
    } else {
        // A known model is reported as changed, not as added, so that it is not entered in the
        // draw list a second time.
        model->ChangeKind = kChangeChanged;
    }
    if (created && m_scene != nullptr) m_scene->m_arrangeOnAdd = false;
    model->Notify();
    // Also drops a cancellation raised during a preview that does not check for one.
    m_cancelled.store(false);
}

// The relief is already registered from its preview, so its observers hear of a change, while the
// undo history treats it as an added model.
void ModelController::RecordSavedRelief(Model* model) {
    const int id = static_cast<int>(model->m_nId);
    model->BackupMeasures();
    model->ChangeKind = kChangeChanged;
    AdvanceUndoStep();
    // The other models' placements are recorded before the callers run AutoArrangeModels, which
    // may move them; undo can then put them back.
    PushTransformStepsForOthers(id);
    PushAddStep(id);
}

void ModelController::AnnounceSavedRelief(Model* model) {
    const int id = static_cast<int>(model->m_nId);
    RecordSavedRelief(model);
    AutoArrangeModels();
    model->Notify();
    // Taken after the arrangement, so the snapshot follows the final placement.
    SnapshotInitialState(id);
    SelectOnlyModel(id);
}

void ModelController::SaveReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) {
    // The hop comes before the lock: waiting for the main thread with m_registryLock held could
    // deadlock if that thread wanted the lock.
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([&] { SaveReliefModel(surfaces, name); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    auto* model = dynamic_cast<TModel*>(FindReliefModel());
    // Without a preview model the call ends here, with the relief view still open and the surfaces
    // kept.
    if (model == nullptr) return;
    const SurfaceExtent extent = ComputeSurfaceExtent(surfaces);
    model->m_strFileName = name;
    float progress = 0.0f;
    if (model->CreateFromSurfaces(surfaces, &progress) == 1) {
        CentreReliefModel(model, extent.CentreX(), extent.CentreY(), 0.0f);
        AnnounceSavedRelief(model);
    }
    LeaveReliefView();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Surface>().swap(surfaces);
}

void ModelController::SaveTemplateReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) {
    SaveFramedRelief(surfaces, name, false);
}

void ModelController::SavePhotoFrameReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) {
    SaveFramedRelief(surfaces, name, true);
}

void ModelController::SaveFramedRelief(std::vector<Surface>& surfaces, const std::wstring& name,
                                       bool photoFrame) {
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([&] { SaveFramedRelief(surfaces, name, photoFrame); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    // Measured now because the vector is later emptied and refilled with the frame's triangles.
    const SurfaceExtent extent = ComputeSurfaceExtent(surfaces);
    auto* model = dynamic_cast<TModel*>(FindReliefModel());
    if (model == nullptr) return;
    const int id = static_cast<int>(model->m_nId);
    model->m_strFileName = name;
    float progress = 0.0f;
    const bool built = model->CreateFromSurfaces(surfaces, &progress) == 1;
    if (built) {
        CentreReliefModel(model, extent.CentreX(), extent.CentreY(), 90.0f);
        // Only recorded here, not announced: AnnounceSavedRelief would arrange the plate before
        // the frame exists. Relief and frame are arranged together below.
        RecordSavedRelief(model);
    }

    const ReliefFrameMesh& frameMesh = photoFrame ? PhotoReliefFrame() : TemplateReliefFrame();
    surfaces.clear();
    // No cancel callback is passed, so a save is not interrupted at this point.
    AppendFrameSurfaces(frameMesh, surfaces, false);
    auto* frame = new TModel();
    frame->m_strFileName = frameMesh.name;
    frame->CreateFromSurfaces(surfaces, &progress);
    if (m_scene != nullptr) frame->m_observers.push_back(m_scene);
    frame->m_viewData->m_selected = 1;
    frame->IdentityViewDataMatrices();
    for (float& s : frame->m_viewData->m_scale) s = 1.0f;
    const float cx = (m_printVolume[0] + m_printVolume[3]) / 2,
                cy = (m_printVolume[1] + m_printVolume[4]) / 2;
    const float stand[3] = {photoFrame ? 80.0f : 90.0f, 0.0f, 0.0f};
    ApplyReliefTransform(frame, stand, kNoMove, photoFrame ? cx : 0.0f, photoFrame ? cy : 0.0f);
    const int frameId = static_cast<int>(frame->m_nId);
    if (!RegisterModel(frame)) {
        DestroyModelsOnMainThread({frame});
        // Null makes the later steps pass over a refused frame; the selection then gets the
        // relief's id twice.
        frame = nullptr;
    } else {
        frame->BackupMeasures();
        frame->ChangeKind = kChangeAddedArrange;
    }

    AutoArrangeModels();
    if (frame != nullptr) frame->Notify();
    // A relief whose mesh failed keeps its preview state: announcing it again would add it
    // to the draw list twice.
    if (built) {
        model->Notify();
        SnapshotInitialState(id);
    }
    if (frame != nullptr) SnapshotInitialState(frameId);
    SelectTwoModels(id, frame != nullptr ? frameId : id);
    LeaveReliefView();
    std::vector<Surface>().swap(surfaces);
}

// Scaled to sx, sy millimetres per pixel and centred by the picture's size.
void ModelController::PlaceImageRelief(Model* model, float sx, float sy) {
    const ImageModel* image = ImageModel::shareInstance();
    ViewData& view = *model->m_viewData;
    view.m_selected = 1;
    model->IdentityViewDataMatrices();
    view.m_scale[0] = sx;
    view.m_scale[1] = sy;
    view.m_scale[2] = 1.0f;
    // The picture's height runs along x and its width along y. A height of 400 pixels at 0.1 is 40
    // mm, so in a volume from 0 to 200 the move in x is 100 - 20 = 80.
    const float move[3] = {
        (m_printVolume[0] + m_printVolume[3]) / 2 - static_cast<float>(image->GetHeight()) * sx / 2,
        (m_printVolume[1] + m_printVolume[4]) / 2 - static_cast<float>(image->GetWidth()) * sy / 2, 0.0f};
    ApplyReliefTransform(model, kNoTurn, move, 0.0f, 0.0f);
    // The scale is in the matrix now; left pending it would count twice.
    for (float& s : view.m_scale) s = 1.0f;
}

void ModelController::PreviewImageRelief(float sx, float sy) {
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([&] { PreviewImageRelief(sx, sy); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    ImageModel* image = ImageModel::shareInstance();
    Model* existing = FindReliefModel();
    auto* model = existing != nullptr ? dynamic_cast<TModel*>(existing) : new TModel();
    if (model == nullptr) return;
    model->PreviewFromImageModel(image);
    PlaceImageRelief(model, sx, sy);
    // Passing false skips the cancel test, so this preview is always carried through.
    FinishReliefPreview(model, existing == nullptr, false);
}

void ModelController::SaveImageRelief(float* progress, float sx, float sy) {
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([&] { SaveImageRelief(progress, sx, sy); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    ImageModel* image = ImageModel::shareInstance();
    auto* model = dynamic_cast<TModel*>(FindReliefModel());
    if (model != nullptr && model->CreateFromImageModel(image, progress)) {
        PlaceImageRelief(model, sx, sy);
        // The mesh is built in pixels and z keeps its scale of 1, so volume grows by sx * sy: 1000
        // at 0.1 by 0.1 becomes 10. Area has no such single factor, because sloping faces stretch
        // unevenly, and is computed again. Both must be done before AnnounceSavedRelief backs up
        // the measures.
        model->m_dVolume *= static_cast<double>(sx) * static_cast<double>(sy);
        model->ComputeArea(nullptr);
        AnnounceSavedRelief(model);
    }
    // Reached even when there was no preview or the mesh failed, so the editor's view is closed in
    // each case.
    LeaveReliefView();
}

void ModelController::LeaveReliefView() {
    SetReliefViewShown(false);
    if (m_scene == nullptr) return;
    m_scene->m_reliefView = false;
    // Animation is off for the first fit and the home view, so they take effect at once, and on
    // again for the last fit and for later view changes.
    m_scene->m_animateViews = false;
    m_scene->FitCameraToScene();
    m_scene->SetHomeView();
    m_scene->m_animateViews = true;
    m_scene->FitCameraToScene();
    MoveGizmoToSelection();
    if (m_scene->m_renderMode == 3) {
        ForEachModel([](Model* model) {
            // Marked before SetRenderMode below, which is called with the current mode to refresh
            // it.
            if (model->m_viewData != nullptr) model->m_viewData->m_buffersDirty = 1;
        });
    }
    m_scene->SetRenderMode(m_scene->m_renderMode);
}
