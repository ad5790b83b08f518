#include "handlers/scene_call_functions.h"

#include <vector>

#include "handlers/browser_callback_asycn.h"
#include "handlers/call_function_table.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

void Redraw() {
    if (const std::shared_ptr<BrowserCallbackAsycn> handler = CurrentHandlerObject()) handler->freshwindow();
}

}  // namespace

void CallFunc_Graphic_DeleteModel(const BrowserCallbackRef& callback) {
    ModelController::instance()->DeleteSelectedModels();
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_Mirror(const BrowserCallbackRef& callback, int axis) {
    ModelController::instance()->MirrorSelectedModels(axis);
    Redraw();
    RpcReplyDone(callback);
}

void CallFunc_Graphic_Fit(const BrowserCallbackRef& callback) {
    ModelController* controller = ModelController::instance();
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    // One group, so one undo puts every model back.
    controller->AdvanceUndoStep();
    for (const int id : ids) controller->PushTransformStep(id);
    controller->AutoArrangeModels();
    GLSence::instance()->UpdateGizmoPosition();
    Redraw();
    RpcReplyDone(callback);
}

void RegisterSceneCallFunctions() {
    RegisterCallFunction(
        {304, "CallFunc_Graphic_DeleteModel", false, "", false, CallFunc_Graphic_DeleteModel});
    const char* mirrorNames[3] = {"CallFunc_Graphic_Mirror X", "CallFunc_Graphic_Mirror Y",
                                  "CallFunc_Graphic_Mirror Z"};
    for (int axis = 0; axis < 3; ++axis) {
        RegisterCallFunction(
            {305 + axis, mirrorNames[axis], false, "", false,
             [axis](const BrowserCallbackRef& callback) { CallFunc_Graphic_Mirror(callback, axis); }});
    }
    RegisterCallFunction({313, "CallFunc_Graphic_Fit", false, "c_m_placement", false, CallFunc_Graphic_Fit});
}
