/*
 * Carries out the image editor's actions for numeric calls, as thin steps over the handler object,
 * the canvas and the image model. The table row calls a function here, which fetches the handler
 * that the dispatcher stored just before, so these functions depend on that order. Canvas and
 * handler may both be absent, and the step that needs the absent one is then skipped. The bool
 * results serve direct callers, since the table rows drop them.
 */
#include "handlers/image_editor_call_functions.h"

#include <memory>

#include "handlers/browser_callback_asycn.h"
#include "handlers/call_function_table.h"
#include "handlers/page_replies.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/editor_views.h"
#include "relief_editor/image_model.h"

namespace {

// The handler object of the running call-function request.
std::shared_ptr<BrowserCallbackAsycn> Slot() {
    // Callers hold the returned shared pointer in a local variable, which keeps the handler alive
    // until their work on it ends.
    return CurrentCallFunctionHandler();
}

}  // namespace

bool CallFunc_Img_Initial(const BrowserCallbackRef&) {
    const std::shared_ptr<BrowserCallbackAsycn> handler = Slot();
    // False means either that there is no handler or that the handler found no initial picture.
    return handler && handler->BackToInitialPicture();
}

bool CallFunc_Img_ImageOpen(const BrowserCallbackRef& callback, std::uint8_t flag) {
    // The canvas gets this call before the panel opens, so it happens even when the user then
    // cancels.
    if (CGDrawView* canvas = CurrentDrawView()) canvas->callbackShape("");
    if (const std::shared_ptr<BrowserCallbackAsycn> handler = Slot())
        handler->OpenPictureFromPanel(callback, flag == 0);
    return true;
}

bool CallFunc_Img_ImageReverse(const BrowserCallbackRef& callback) {
    ImageModel::shareInstance()->Reverse();
    // The picture that Reverse returns is not used here; the refresh goes through the handler. The
    // reply is sent even without a handler.
    if (const std::shared_ptr<BrowserCallbackAsycn> handler = Slot()) handler->gl_getImageModelData();
    RpcReplySuccessText(callback);
    return true;
}

bool CallFunc_Img_ImageTo3D(const BrowserCallbackRef&) {
    const std::shared_ptr<BrowserCallbackAsycn> handler = Slot();
    // False keeps an empty canvas out of the log, whereas the editor page's own request passes
    // true.
    return handler && handler->CommitDrawing(false);
}

bool CallFunc_Img_ImageZoomOut(const BrowserCallbackRef&) {
    if (CGDrawView* canvas = CurrentDrawView()) canvas->click_zoomOutImageView();
    return true;
}

bool CallFunc_Img_ImageZoomIn(const BrowserCallbackRef&) {
    if (CGDrawView* canvas = CurrentDrawView()) canvas->click_zoomInImageView();
    return true;
}

bool CallFunc_Img_ImageExit(const BrowserCallbackRef& callback) {
    if (const std::shared_ptr<BrowserCallbackAsycn> handler = Slot()) handler->ImageExitDialog(callback);
    return true;
}

bool CallFunc_Img_ImageMove(const BrowserCallbackRef&, std::uint8_t flag) {
    if (const std::shared_ptr<BrowserCallbackAsycn> handler = Slot()) handler->SetPictureMoveMode(flag != 0);
    return true;
}

void RegisterImageEditorCallFunctions() {
    // A shorter row than the table's: the two flags it leaves out are the same for each id here
    // and are filled in by the loop below.
    struct Row {
        int id;
        const char* logName;
        const char* usageKey;
        CallFunction run;
    };
    // Ids 410 and 411 share a function and a log name and differ only in the flag: 410 turns move
    // mode off and 411 turns it on.
    const Row rows[] = {
        {402, "CallFunc_Img_Initial", "", [](const BrowserCallbackRef& cb) { CallFunc_Img_Initial(cb); }},
        {403, "CallFunc_Img_ImageOpen_MAIN", "c_i_load",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageOpen(cb, 1); }},
        {404, "CallFunc_Img_ImageOpen_ZQ", "",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageOpen(cb, 0); }},
        {405, "CallFunc_Img_ImageReverse", "",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageReverse(cb); }},
        {406, "CallFunc_Img_ImageTo3D", "", [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageTo3D(cb); }},
        {407, "CallFunc_Img_ImageZoomOut", "",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageZoomOut(cb); }},
        {408, "CallFunc_Img_ImageZoomIn", "",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageZoomIn(cb); }},
        {409, "CallFunc_Img_ImageExit", "", [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageExit(cb); }},
        {410, "CallFunc_Img_ImageMove", "",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageMove(cb, 0); }},
        {411, "CallFunc_Img_ImageMove", "",
         [](const BrowserCallbackRef& cb) { CallFunc_Img_ImageMove(cb, 1); }},
    };
    // The call functions answer themselves, or not at all.
    for (const Row& row : rows)
        RegisterCallFunction({row.id, row.logName, false, row.usageKey, false, row.run});
}
