/*
 * Carries out the page's numbered scene commands on the ModelController and GLSence singletons.
 * RegisterSceneCallFunctions enters each command in the call table, and a command usually changes
 * the models or the camera, redraws and answers within the same call. The mesh repair instead runs
 * on a worker that sends the answer itself, with the configuration's fix-running flag holding back
 * a second start. Loading files passes both the chosen paths and the callback on to
 * RunPrinterFile.
 */
#include "handlers/scene_call_functions.h"

#include <vector>

#include "common/file_dialogs.h"
#include "common/log.h"
#include "common/worker_threads.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/call_function_table.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/printer_file_runner.h"
#include "handlers/scene_handler_steps.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// The shared pointer keeps the handler alive during the redraw. With no current handler the redraw
// is skipped, and the calling command still answers.
void Redraw() {
    if (const std::shared_ptr<BrowserCallbackAsycn> handler = CurrentCallFunctionHandler())
        handler->freshwindow();
}

// The gizmo kind chosen on the page: no axis highlight left over.
void ActivateGizmo(void (GLSence::*activate)()) {
    GLSence* scene = GLSence::instance();
    scene->UpdateGizmoPosition();
    (scene->*activate)();
    scene->HideGizmoHighlight();
    // async_axis_lighton reads this flag to decide whether it must toggle first, so it has to go
    // off together with the highlight.
    scene->m_axisHighlight = false;
}

}  // namespace

// A second name for the same handle, not a second thread: joining through either name joins the
// one repair worker.
WorkerThreadHandle& ModelFixThread = MeshRepairThreadHandle;

void CallFunc_Graphic_Merge(const BrowserCallbackRef& callback) {
    // No redraw: the page shows the merged model with the next one.
    ModelController::instance()->MergeSelectedModels();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_BackPreviousStep(const BrowserCallbackRef& callback) {
    ModelController* controller = ModelController::instance();
    controller->Undo();
    // An undo can bring a model into or out of the build volume, so the marks are worked out again
    // while the print view is on.
    if (controller->m_printView) controller->MarkOutOfVolumeModels(true, 0.0f);
    // The undo may have changed the selection's place and size, so the gizmo and the measures on
    // the page are brought up to date before the camera is fitted.
    FollowTransformedSelection();
    GLSence::instance()->FitCameraToScene();
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_BackInit(const BrowserCallbackRef& callback) {
    ModelController::instance()->ResetModelsToInitialState();
    GLSence* scene = GLSence::instance();
    scene->UpdateGizmoPosition();
    scene->SetHomeView();
    // Fitted after the reset and the home view, so the framing matches the restored models seen
    // from the new direction.
    scene->FitCameraToScene();
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_FreeView(const BrowserCallbackRef& callback) {
    GLSence* scene = GLSence::instance();
    if (scene->m_autoFitCamera) {
        scene->ResetCamera();
    } else {
        scene->SetHomeView();
        scene->FitCameraToScene();
    }
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_UnActive(const BrowserCallbackRef& callback) {
    GLSence* scene = GLSence::instance();
    scene->HideGizmo();
    scene->HideGizmoHighlight();
    scene->m_axisHighlight = false;
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_RotateActive(const BrowserCallbackRef& callback) {
    ActivateGizmo(&GLSence::ActivateRotateGizmo);
    RpcReplyDone(callback);
    Redraw();
}

void CallFunc_Graphic_MoveActive(const BrowserCallbackRef& callback) {
    ActivateGizmo(&GLSence::ActivateMoveGizmo);
    RpcReplyDone(callback);
    Redraw();
}

// Runs on the repair worker. The flag is cleared before the answer goes out, so a page that asks
// for another repair as soon as it hears of this one is not ignored.
void FixModelsThread(const BrowserCallbackRef& callback) {
    WriteLogA("async_fixed_begin");
    ModelController::instance()->FixSelectedModels();
    CPrintConfig::instance()->SetFixRunning(false);
    WriteLogA("async_fixed_end");
    RpcReplyDone(callback);
}

void CallFunc_Graphic_Fixed(const BrowserCallbackRef& callback) {
    CPrintConfig* config = CPrintConfig::instance();
    // Checked and set in one main-thread step, before the worker starts.
    if (config->IsFixRunning()) return;
    config->SetFixRunning(true);
    // Nothing is answered here; FixModelsThread gets the callback and replies when the repair has
    // ended.
    StartJoinableRequestWorker(ModelFixThread, callback, FixModelsThread);
}

void CallFunc_Graphic_LoadSTL(const BrowserCallbackRef& callback) {
    ModelController::instance()->m_uploadMode = false;
    std::vector<std::wstring> extensions;
    CPrintConfig::instance()->GetSupportedModelExtensions(extensions);
    // Appended to the configuration's list, so the supported model types stay in front of these
    // three.
    for (const wchar_t* extra : {L"oltp", L"gcode", L"ROM"}) extensions.emplace_back(extra);
    std::vector<std::wstring> paths;
    GetOpenFile(paths, extensions, L"", L"Select Models", true);
    // The panel's result is not looked at, so an empty list of paths goes on to RunPrinterFile
    // too, and the answer is left to that call.
    RunPrinterFile(paths, callback);
}

void CallFunc_Graphic_DeleteModel(const BrowserCallbackRef& callback) {
    ModelController::instance()->DeleteSelectedModels();
    Redraw();
    RpcReplyDone(callback);
}

// The axis is passed on unchecked; the registration below supplies only 0, 1 and 2.
void CallFunc_Graphic_Mirror(const BrowserCallbackRef& callback, int axis) {
    ModelController::instance()->MirrorSelectedModels(axis);
    ModelController::instance()->SendModelInfoToPage();
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_Fit(const BrowserCallbackRef& callback) {
    ModelController* controller = ModelController::instance();
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    // One group, so one undo puts every model back.
    controller->AdvanceUndoStep();
    // Recorded before ArrangeModels runs, so each step holds the transform from before the
    // arrangement.
    for (const int id : ids) controller->PushTransformStep(id);
    // The answer names the models that did not fit; they are set down beside the plate, and
    // the view takes them in.
    std::vector<int> offPlate;
    controller->ArrangeModels(offPlate);
    GLSence::instance()->UpdateGizmoPosition();
    if (!offPlate.empty()) GLSence::instance()->FitCameraToScene();
    controller->SendModelInfoToPage();
    Redraw();
    // ModelNamesJson's text is spliced in as it stands, so it must be a complete JSON value, such
    // as an array of names.
    RpcReplyJsonText(callback, "{\"offPlate\":" + controller->ModelNamesJson(offPlate) + "}");
}

void RegisterSceneCallFunctions() {
    RegisterCallFunction({300, "CallFunc_Graphic_Merge", false, "", false, CallFunc_Graphic_Merge});
    RegisterCallFunction(
        {301, "CallFunc_Graphic_BackPreviousStep", false, "", false, CallFunc_Graphic_BackPreviousStep});
    RegisterCallFunction(
        {302, "CallFunc_Graphic_BackInit", false, "c_m_reset", false, CallFunc_Graphic_BackInit});
    RegisterCallFunction({303, "CallFunc_Graphic_FreeView", false, "", false, CallFunc_Graphic_FreeView});
    RegisterCallFunction(
        {304, "CallFunc_Graphic_DeleteModel", false, "", false, CallFunc_Graphic_DeleteModel});
    // The names are string literals, so the pointers remain valid after this local array is gone.
    const char* mirrorNames[3] = {"CallFunc_Graphic_Mirror X", "CallFunc_Graphic_Mirror Y",
                                  "CallFunc_Graphic_Mirror Z"};
    for (int axis = 0; axis < 3; ++axis) {
        // The id follows the axis: 305 mirrors X, 306 Y and 307 Z, in the order of mirrorNames.
        RegisterCallFunction(
            {305 + axis, mirrorNames[axis], false, "", false,
             [axis](const BrowserCallbackRef& callback) { CallFunc_Graphic_Mirror(callback, axis); }});
    }
    RegisterCallFunction({308, "CallFunc_Graphic_UnActive", false, "", false, CallFunc_Graphic_UnActive});
    RegisterCallFunction({309, "CallFunc_Graphic_LoadSTL", false, "", false, CallFunc_Graphic_LoadSTL});
    RegisterCallFunction(
        {310, "CallFunc_Graphic_RotateActive", false, "", false, CallFunc_Graphic_RotateActive});
    RegisterCallFunction({311, "CallFunc_Graphic_MoveActive", false, "", false, CallFunc_Graphic_MoveActive});
    RegisterCallFunction({312, "CallFunc_Graphic_Fixed", false, "", false, CallFunc_Graphic_Fixed});
    RegisterCallFunction({313, "CallFunc_Graphic_Fit", false, "c_m_placement", false, CallFunc_Graphic_Fit});
}
