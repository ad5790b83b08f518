// The editor page's way from the drawing to the scene: the commit of the drawn strokes, the
// preview refresh the other handlers share, and leaving the editor with or without the relief.
// The work itself is the relief conversion's; these operations put it on the page's requests.

#include "common/alert.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_replies.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/editor_views.h"
#include "relief_editor/relief_conversion.h"

// The macro uses the member's name as the page method's name, so renaming a member here also
// changes what the page has to call.
void BrowserCallbackAsycn::DefineReliefConversionHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_image_to3d);
    ZQ_DEFINE_PAGE_METHOD(async_image_exit);
    ZQ_DEFINE_PAGE_METHOD(async_image_save);
    ZQ_DEFINE_PAGE_METHOD(async_finish);
}

// Returns nothing despite its name. Handlers call it after they change the image model, so that
// the preview follows the new settings.
void BrowserCallbackAsycn::gl_getImageModelData() {
    ReliefConversion::shareInstance().RefreshPreview();
}

void BrowserCallbackAsycn::gl_saveImageModelData() {
    ReliefConversion::shareInstance().HandReliefToScene();
}

void BrowserCallbackAsycn::SendStepList() {
    ReliefConversion::shareInstance().SendStepList();
}

bool BrowserCallbackAsycn::CommitDrawing(bool logWhenEmpty) {
    CGDrawView* canvas = CurrentDrawView();
    // Without a canvas the conversion is not asked at all and the result is false, the same as for
    // an empty drawing.
    return canvas != nullptr && ReliefConversion::shareInstance().CommitDrawnStrokes(*canvas, logWhenEmpty);
}

void BrowserCallbackAsycn::backAndSaveMode(const BrowserCallbackRef& callback) {
    ReliefConversion::shareInstance().KeepRelief(callback, true);
}

void BrowserCallbackAsycn::backDontSaveMode(const BrowserCallbackRef& callback) {
    ReliefConversion::shareInstance().DiscardRelief(callback);
}

void BrowserCallbackAsycn::ImageExitDialog(const BrowserCallbackRef& callback) {
    const std::wstring yes = TranslateText(L"YES");
    const std::wstring no = TranslateText(L"NO");
    const std::wstring cancel = TranslateText(L"CANCEL");
    const std::wstring question = TranslateText(L"Do you want to keep current model?");
    const std::shared_ptr<Alert> alert =
        HRAlert::sharedSingleton().WithMessage(L"", question, yes, cancel, no, std::nullopt, std::nullopt);
    // The buttons are passed as yes, cancel, no, so the second is cancel and the third is no. When
    // no alert could be made the answer counts as cancel, which neither keeps nor discards the
    // relief.
    const int answer = alert ? RunAlertModal(*alert) : kAlertSecondButton;
    if (answer == kAlertFirstButton) {
        backAndSaveMode(callback);
    } else if (answer == kAlertThirdButton) {
        backDontSaveMode(callback);
    } else {
        // Cancel still replies, so the page's request does not stay open; the other two branches
        // hand the callback on to the conversion.
        RpcReplySuccessText(callback);
    }
    // Runs after all three answers, once the chosen branch has returned.
    freshwindow();
}

bool BrowserCallbackAsycn::async_image_to3d(const BrowserCallbackRef&, const RpcRequestRef&) {
    // The result is dropped and no reply is sent from here; an empty drawing shows only in the
    // log.
    CommitDrawing(true);
    return true;
}

bool BrowserCallbackAsycn::async_image_exit(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    ImageExitDialog(callback);
    return true;
}

bool BrowserCallbackAsycn::async_image_save(const BrowserCallbackRef&, const RpcRequestRef&) {
    // Unlike the dialog's yes branch, this hands over no callback and passes false as the second
    // argument.
    ReliefConversion::shareInstance().KeepRelief(nullptr, false);
    return true;
}

bool BrowserCallbackAsycn::async_finish(const BrowserCallbackRef&, const RpcRequestRef&) {
    // The canvas is passed as it is and is null before the first picture.
    ReliefConversion::shareInstance().FinishWithoutKeeping(CurrentDrawView());
    freshwindow();
    return true;
}
