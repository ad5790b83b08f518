// The editor page's handlers: opening a picture, the canvas tools, moving and zooming the
// picture, going back to a step or to the initial picture, and the relief settings. Every
// handler runs on the main thread; the canvas is the one the window's editor views hold (none
// before the first picture), so each canvas step is skipped while there is none.

#include <cjson/cJSON.h>

#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/custome_panel.h"
#include "common/log.h"
#include "common/mac_globe.h"
#include "common/page_flags.h"
#include "common/page_script.h"
#include "common/text_conversions.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/image_editor_params.h"
#include "handlers/page_replies.h"
#include "platform/console_log.h"
#include "platform/notification_center.h"
#include "platform/page_view.h"
#include "printjob/print_config.h"
#include "relief_editor/canvas_colors.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/cg_recet_image.h"
#include "relief_editor/editor_pictures.h"
#include "relief_editor/editor_views.h"
#include "relief_editor/image_model.h"
#include "relief_editor/relief_conversion.h"
#include "scene/model_controller.h"
#include "view/font_table.h"
#include "view/gl_sence.h"

namespace {

// The engine's shape numbers. The page counts differently: its type 0 is the board (6), 1 the
// template (3) and 2 the photo frame (7), as the two base model type handlers translate them.
constexpr int kShapeTemplate = 3;
constexpr int kShapeBoard = 6;
constexpr int kShapePhotoFrame = 7;
constexpr int kEditorPage = 2;

// Scripts of the editor page that go straight to its view, without a log line.
void EvaluateInEditorPage(const std::string& script) {
    // A script sent while the page has no view is dropped; it is not kept for later.
    if (platform::PageView* view = platform::GetPageView(kEditorPage)) view->EvaluateScript(script);
}

void ReplyResponse(const BrowserCallbackRef& callback, const char* text) {
    RpcReplyTexts(callback, {{"response", text}});
}

// The reason tells the page what to say: "too large", "not a picture"; none when the panel
// was cancelled.
void ReplyOpenFailure(const BrowserCallbackRef& callback, const char* reason = nullptr) {
    // Both forms carry the same response text, and only the reason field tells them apart. A page
    // that reads the response alone cannot distinguish a cancelled panel from a refused file.
    if (reason == nullptr)
        RpcReplyFailure(callback, TextObject({{"response", "back step failure"}}));
    else
        RpcReplyFailure(callback, TextObject({{"response", "back step failure"}, {"reason", reason}}));
}

void ShowCanvas(CGDrawView* canvas) {
    // Accepts null, so callers need no test of their own before showing the canvas.
    if (canvas != nullptr) canvas->hidden = false;
}

// The canvas cleared, without a tool, hidden.
void ResetCanvas() {
    // Used after the displayed picture has been replaced, since strokes drawn on the former one no
    // longer fit it. The canvas stays hidden until a tool or the move mode shows it again.
    if (CGDrawView* canvas = CurrentDrawView()) {
        canvas->clearView();
        canvas->callbackShape("");
        canvas->hidden = true;
    }
}

// The order here is width, height, depth, while imageprocees_SetModelSize takes the height first.
// Pass the fields by name when handing them on.
struct WholeSize {
    int width, height, depth;
};

// The model size of the engine cut toward zero.
WholeSize TruncatedModelSize() {
    // The cast drops the fraction and does not round: a width of 79.9 becomes 79.
    ImageModel* image = ImageModel::shareInstance();
    return {static_cast<int>(image->getModelSizeWith()), static_cast<int>(image->getModelSizeHeight()),
            static_cast<int>(image->getModelSizeDepth())};
}

void SendImageSize(const WholeSize& size) {
    RunJSFunc(kEditorPage, std::string("Image.SetImageSize"), std::to_string(size.width),
              std::to_string(size.height));
}

void WriteHeightsBack() {
    // Sets the same pair that was just read, so the values stay as they are and only the setter's
    // own work is repeated. It runs after a picture is opened or a step is loaded.
    ImageModel* image = ImageModel::shareInstance();
    image->SetBaseAndModelHeight(image->getBaseHeight(), image->getModelHeight());
}

// The text colours of the colour codes; any other code black.
RGBAColor TextColorForCode(int code) {
    // The text tool has the pen's colours 303-309; 301 is white, anything else black.
    if (code == 301) return canvas_colors::kWhite;
    // Both ends count: 303 and 309 take the pen's colour, while 302 and 310 fall through to black.
    if (code >= 303 && code <= 309) return PenColorForCode(code, canvas_colors::kBlack);
    return canvas_colors::kBlack;
}

// "one" to "five": the step images 0 to 4.
std::optional<int> StepIndex(const std::string& name) {
    static const char* const kNames[] = {"one", "two", "three", "four", "five"};
    // The position in the list is the index, so "three" gives 2. A name outside the list gives no
    // index, and the request to go back then does nothing.
    for (int i = 0; i < 5; ++i)
        if (name == kNames[i]) return i;
    return std::nullopt;
}

// The loaded image name: the file name up to its first ".".
std::string PictureName(const std::string& path) {
    // The folder is dropped first, so dots in folder names do not matter. "cat.v2.png" gives
    // "cat", and a name without a dot is kept whole.
    const std::string file = std::filesystem::path(path).filename().string();
    return file.substr(0, file.find('.'));
}

cv::Mat ReadPicture(const std::string& path) {
    // OpenCV converts to three colour channels here, so transparency is lost. An unreadable file
    // gives an empty matrix rather than an exception, which is why the caller opening a chosen
    // file tests empty().
    return cv::imread(path, cv::IMREAD_COLOR);
}

// The picture's file as "init.png" of the recent-image folder; its path.
std::string StoreInitialPicture(const std::string& path, const cv::Mat& picture) {
    // The store is given the decoded picture and names the path; the chosen file's own bytes are
    // then copied over that path. The content may therefore be JPEG or BMP under a .png name,
    // which works because the decoder goes by the bytes.
    const std::string initial = CGRecetImage::shareInstance()->changInitImage(picture);
    std::error_code error;
    std::filesystem::copy_file(path, initial, std::filesystem::copy_options::overwrite_existing, error);
    // A failed copy is only logged, and the path is returned all the same, so opening goes on.
    if (error) WriteLogA("Copy image file error: " + error.message());
    return initial;
}

}  // namespace

void BrowserCallbackAsycn::DefineImageEditorHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_image_open);
    ZQ_DEFINE_PAGE_METHOD(async_load_image);
    ZQ_DEFINE_PAGE_METHOD(async_image_pen);
    ZQ_DEFINE_PAGE_METHOD(async_image_pen_setshape);
    ZQ_DEFINE_PAGE_METHOD(async_image_pen_setcolor);
    ZQ_DEFINE_PAGE_METHOD(async_image_pen_setsize);
    ZQ_DEFINE_PAGE_METHOD(async_image_eraser_setsize);
    ZQ_DEFINE_PAGE_METHOD(async_image_text);
    ZQ_DEFINE_PAGE_METHOD(async_image_text_font);
    ZQ_DEFINE_PAGE_METHOD(async_image_text_size);
    ZQ_DEFINE_PAGE_METHOD(async_image_text_color);
    ZQ_DEFINE_PAGE_METHOD(async_image_cut);
    ZQ_DEFINE_PAGE_METHOD(async_image_cut_shape);
    ZQ_DEFINE_PAGE_METHOD(async_image_cut_same_size);
    ZQ_DEFINE_PAGE_METHOD(async_image_get_font);
    ZQ_DEFINE_PAGE_METHOD(async_image_lock);
    ZQ_DEFINE_PAGE_METHOD(async_image_zoomin);
    ZQ_DEFINE_PAGE_METHOD(async_image_zoomout);
    ZQ_DEFINE_PAGE_METHOD(async_image_move);
    ZQ_DEFINE_PAGE_METHOD(async_image_mousedown_webview);
    ZQ_DEFINE_PAGE_METHOD(async_image_restore_back);
    ZQ_DEFINE_PAGE_METHOD(async_image_zooming);
    ZQ_DEFINE_PAGE_METHOD(async_image_restore_saveimage);
    ZQ_DEFINE_PAGE_METHOD(image_setbackenable);
    ZQ_DEFINE_PAGE_METHOD(async_image_setheight_modelheight_baseheight);
    ZQ_DEFINE_PAGE_METHOD(async_image_back);
    ZQ_DEFINE_PAGE_METHOD(async_image_initial);
    ZQ_DEFINE_PAGE_METHOD(async_image_style);
    ZQ_DEFINE_PAGE_METHOD(async_image_setsize);
    ZQ_DEFINE_PAGE_METHOD(async_image_fit_proportion);
    ZQ_DEFINE_PAGE_METHOD(async_image_setheight_base);
    ZQ_DEFINE_PAGE_METHOD(async_image_setheight_model);
    ZQ_DEFINE_PAGE_METHOD(async_image_getheight_modelheight_baseheight);
    ZQ_DEFINE_PAGE_METHOD(async_image_setbasemodeltype);
    ZQ_DEFINE_PAGE_METHOD(async_image_getbasemodeltype);
    ZQ_DEFINE_PAGE_METHOD(async_image_reverse);
    ZQ_DEFINE_PAGE_METHOD(async_reverse);
}

// Opening.

void BrowserCallbackAsycn::OpenPictureFromPanel(const BrowserCallbackRef& callback, bool sendInit) {
    const platform::OpenPanelRequest panel = CustomePanel::openPanelWithTitleMessage(
        std::wstring(L"select images file"), std::nullopt, true, false, false, false, std::nullopt,
        std::vector<std::wstring>{L"png", L"jpg", L"bmp"});
    const std::optional<std::vector<std::wstring>> chosen = CustomePanel::getOpenPanelChooseFiles(panel);
    // A cancelled panel and an empty choice are treated alike: a failure reply without a reason,
    // and the open picture stays.
    if (!chosen || chosen->empty()) {
        ReplyOpenFailure(callback);
        return;
    }
    // Only the first file is used, even if the list holds more.
    const std::string path = WStringToString(chosen->front());
    // A file that is no picture, or one too large to decode, is refused before anything of
    // the open editor changes. The decoder goes by the file's bytes, whatever its name says,
    // and so does the size check: a file it would decode but whose size no header tells is
    // not decoded either.
    const std::optional<PictureFileSize> stated = ReadPictureFileSize(path);
    // Must stay ahead of ReadPicture, which allocates memory for the whole decoded picture. The
    // size comes from the header alone.
    if (stated && IsPictureTooLarge(*stated)) {
        WriteLogA("[!]error ===> picture too large: ", path);
        ReplyOpenFailure(callback, "too large");
        return;
    }
    // Reached when no size could be read. If OpenCV has a decoder for the file it is refused here;
    // if not, ReadPicture below returns an empty matrix and the file is refused with the same
    // reason.
    if (!stated && cv::haveImageReader(path)) {
        WriteLogA("[!]error ===> picture of unknown size: ", path);
        ReplyOpenFailure(callback, "not a picture");
        return;
    }
    const cv::Mat picture = ReadPicture(path);
    if (picture.empty()) {
        WriteLogA("[!]error ===> not a picture: ", path);
        ReplyOpenFailure(callback, "not a picture");
        return;
    }
    // Reached only after the file has decoded, so a refused file is not remembered as chosen.
    RememberEditorChosenPicture(path);

    // From here on the former editor state is being replaced and there is no early return. The old
    // step images go before the engine opens the new picture, and the step list is sent to the
    // page after that.
    CGRecetImage::shareInstance()->removeAllTempBackImages();
    if (sendInit) EvaluateInEditorPage("Image.init();");
    // After every preview still queued, so that none brings the old relief back.
    ReliefConversion::shareInstance().RemovePreview();
    MACGlobe::sharedMACGlobeManager().setLoadImageName(PictureName(path));
    platform::NotificationCenter::defaultCenter().postNotificationName("addImage", {}, {{"path", path}});
    ImageModel* image = ImageModel::shareInstance();
    // The result is kept until the reply. If the engine fails, the remaining steps still run, so
    // the page and the scene are reset either way and only the answer differs.
    const bool opened = !image->OpenImage(path).empty();
    const std::string initial = StoreInitialPicture(path, picture);
    EvaluateInEditorPage("Image.SetInitialImage(" + JsStringLiteral(initial) + ")");
    SendStepList();
    WriteHeightsBack();
    // Read after the engine has opened the picture, then written back without fractions: 80.7 by
    // 60.2 becomes 80 by 60. The same whole numbers go to the page further down, so both sides
    // agree.
    const WholeSize size = TruncatedModelSize();
    // Height comes first, then width, then depth.
    image->imageprocees_SetModelSize(static_cast<float>(size.height), static_cast<float>(size.width),
                                     static_cast<float>(size.depth));
    image->set_imageStyle(std::string("Gray"));
    // The scene is switched to the relief view and its camera reset before the preview is asked
    // for, so the new relief is met by the right view settings.
    GLSence* scene = GLSence::instance();
    scene->m_drawGroup3 = false;
    scene->m_showLayerPreview = false;
    scene->m_reliefView = true;
    scene->ResetCamera();
    gl_getImageModelData();
    // Only the board shape reports its size here, whereas imageProcessfresh sends it for each
    // shape.
    if (image->imageProcess_GetShape() == kShapeBoard) SendImageSize(size);
    CPrintConfig::instance()->SetImageShown(true);
    RunJSFunc(kEditorPage, std::string("reverseHover"));
    if (opened) {
        ReplyResponse(callback, "back step success");
    } else {
        WriteLogA("[!]error ===> the relief engine cannot open: ", path);
        ReplyOpenFailure(callback, "not a picture");
    }
    freshwindow();
    PageFocusFlag.store(0);
}

bool BrowserCallbackAsycn::async_image_open(const BrowserCallbackRef& callback,
                                            const RpcRequestRef& request) {
    // Happens before the parameters are read, so a request without them still reaches the canvas
    // but opens no panel.
    if (CGDrawView* canvas = CurrentDrawView()) canvas->callbackShape("");
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    // A missing "from" counts as 0, and 0 sends the init script. The number is cut to a whole one
    // first, so 0.5 also counts as 0.
    OpenPictureFromPanel(callback, static_cast<int>(EditorNumber(params, "from").value_or(0)) == 0);
    return true;
}

bool BrowserCallbackAsycn::async_load_image(const BrowserCallbackRef& callback,
                                            const RpcRequestRef& request) {
    // Another page method name for the same operation, with the same parameters and replies.
    return async_image_open(callback, request);
}

bool BrowserCallbackAsycn::loadLocalStepImageWithImagePath(const std::string& path) {
    // The check comes before the notification and the load, so a refused path changes nothing and
    // the caller learns of it through false.
    if (!IsEditorPictureAllowed(path)) {
        WriteLogA("[!]error ===> picture path refused: ", path);
        return false;
    }
    platform::NotificationCenter::defaultCenter().postNotificationName("addImage", {}, {{"path", path}});
    ModelController::instance()->LoadLocalStepImage(StringToWString(path));
    // Brings the page, the heights and the preview in line with the step just loaded, so it has to
    // follow the load.
    imageProcessfresh();
    return true;
}

// The shared last part of loading a step, going back and returning to the initial picture. The
// heights are written before the preview is refreshed, so the preview is asked for with them in
// place. Callers that want other heights must set them before calling this.
void BrowserCallbackAsycn::imageProcessfresh() {
    CPrintConfig::instance()->SetImageShown(true);
    freshwindow();
    RunJSFunc(kEditorPage, std::string("reverseHover"));
    PageFocusFlag.store(0);
    WriteHeightsBack();
    gl_getImageModelData();
    freshwindow();
    SendImageSize(TruncatedModelSize());
}

void BrowserCallbackAsycn::callViewControllerImageChangWithImage(const cv::Mat& picture) {
    // The notification goes out even when there are no editor views to show the picture.
    if (EditorViews* views = CurrentEditorViews()) views->showPicture(picture);
    platform::NotificationCenter::defaultCenter().postNotificationName("changImage");
}

// Tools.

bool BrowserCallbackAsycn::async_image_pen(const BrowserCallbackRef&, const RpcRequestRef& request) {
    CGDrawView* canvas = CurrentDrawView();
    if (canvas == nullptr) return true;
    // The step is saved before the tool changes. This and showing the canvas come ahead of the
    // parameter check, so a request without parameters still has both effects.
    canvas->saveStepInfo();
    canvas->changPageNow("pen", 0);
    ShowCanvas(canvas);
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    const int code = CGDrawView::callbackColorType(EditorText(params, "color").value_or(""));
    canvas->callbackShape(EditorText(params, "shape").value_or(""));
    // A missing size becomes 0, which leaves the pen's size as it was.
    canvas->set_penColor(code, static_cast<float>(EditorNumber(params, "size").value_or(0)));
    // Choosing a tool ends move mode; otherwise the pointer would go on moving the picture. The
    // pen, eraser, text and cut requests that pick a tool do the same.
    canvas->setIsMove(false);
    return true;
}

bool BrowserCallbackAsycn::async_image_pen_setshape(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    canvas->callbackShape(EditorText(params, "shape").value_or(""));
    canvas->setIsMove(false);
    return true;
}

bool BrowserCallbackAsycn::async_image_pen_setcolor(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    // Size 0 keeps the pen's size.
    canvas->set_penColor(CGDrawView::callbackColorType(EditorText(params, "color").value_or("")), 0.0f);
    return true;
}

bool BrowserCallbackAsycn::async_image_pen_setsize(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    // Code 0 keeps the pen's colour.
    canvas->set_penColor(0, static_cast<float>(EditorNumber(params, "size").value_or(0)));
    return true;
}

bool BrowserCallbackAsycn::async_image_eraser_setsize(const BrowserCallbackRef&,
                                                      const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    // Unlike async_image_pen, nothing happens to the canvas until the parameters are known to be
    // there.
    ShowCanvas(canvas);
    canvas->saveStepInfo();
    canvas->changPageNow("pen", 0);
    canvas->callbackShape("eraser");
    // The eraser is a pen whose shape is "eraser" and whose code is 301, the one that the text
    // colours map to white. It shares set_penColor with the pen, so the code and size given here
    // replace the pen's.
    canvas->set_penColor(301, static_cast<float>(EditorNumber(params, "size").value_or(0)));
    canvas->setIsMove(false);
    return true;
}

bool BrowserCallbackAsycn::async_image_text(const BrowserCallbackRef&, const RpcRequestRef& request) {
    CGDrawView* canvas = CurrentDrawView();
    if (canvas == nullptr) return true;
    // The canvas is shown even without parameters, but the step is saved only once they are there.
    ShowCanvas(canvas);
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    canvas->saveStepInfo();
    canvas->changPageNow("pen", 0);
    const int code = CGDrawView::callbackColorType(EditorText(params, "color").value_or(""));
    // Colour, size and font are set before the shape becomes "text", so the tool starts with this
    // request's values.
    canvas->set_penColor(code, static_cast<float>(EditorNumber(params, "size").value_or(0)));
    canvas->setTextFont(EditorText(params, "font").value_or(""));
    canvas->callbackShape("text");
    canvas->setIsMove(false);
    return true;
}

bool BrowserCallbackAsycn::async_image_text_font(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    canvas->setTextFont(EditorText(params, "font").value_or(""));
    return true;
}

bool BrowserCallbackAsycn::async_image_text_size(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    // Text size and pen size go through the same call. Code 0 leaves the colour alone, so this
    // changes the size only.
    canvas->set_penColor(0, static_cast<float>(EditorNumber(params, "size").value_or(0)));
    return true;
}

bool BrowserCallbackAsycn::async_image_text_color(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    // Text colours go through their own mapping and not through set_penColor: code 304 gives the
    // pen's colour, while an unknown code gives black.
    const RGBAColor colour =
        TextColorForCode(CGDrawView::callbackColorType(EditorText(params, "color").value_or("")));
    // The call and the field receive the same colour; change them together, or the canvas holds
    // two different text colours.
    canvas->changTextFileColorWithnewColor(colour);
    canvas->textFileTitleColor = colour;
    return true;
}

bool BrowserCallbackAsycn::async_image_cut(const BrowserCallbackRef&, const RpcRequestRef& request) {
    CGDrawView* canvas = CurrentDrawView();
    if (canvas == nullptr) return true;
    ShowCanvas(canvas);
    // Saved before the switch to the cut page, so the drawing made so far becomes a step of its
    // own.
    canvas->saveStepInfo();
    canvas->changPageNow("cut", 0);
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    // A missing "style" means that the size is not locked. It is set before the shape, so the new
    // cut frame starts under the right rule.
    canvas->setCut_isLockSize(EditorFlag(params, "style").value_or(false));
    // The canvas tells cut shapes from pen shapes by this prefix: "circle" from the page arrives
    // as "cut_circle".
    canvas->callbackShape("cut_" + EditorText(params, "shape").value_or(""));
    canvas->setIsMove(false);
    return true;
}

bool BrowserCallbackAsycn::async_image_cut_shape(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    const std::string shape = EditorText(params, "shape").value_or("");
    // These two names are accepted without effect: the current cut shape and the move mode both
    // stay as they are.
    if (shape == "transhole" || shape == "cut-switch") return true;
    canvas->callbackShape("cut_" + shape);
    canvas->setIsMove(false);
    return true;
}

bool BrowserCallbackAsycn::async_image_cut_same_size(const BrowserCallbackRef&,
                                                     const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    CGDrawView* canvas = CurrentDrawView();
    if (params == nullptr || canvas == nullptr) return true;
    canvas->setCut_isLockSize(EditorFlag(params, "style").value_or(false));
    return true;
}

// The font table (FontFileMap) filled again from the font folder; the names in name order.
bool BrowserCallbackAsycn::async_image_get_font(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // Refilled on each request, so fonts added to the folder since the last one are listed too.
    RefillFontTable();
    cJSON* names = cJSON_CreateArray();
    // The array takes over each string and the result object takes over the array, so none of them
    // may be deleted here separately.
    for (const auto& [name, file] : GetFontTable())
        cJSON_AddItemToArray(names, cJSON_CreateString(WStringToString(name).c_str()));
    cJSON* result = cJSON_CreateObject();
    cJSON_AddItemToObject(result, "fonts", names);
    RpcReplySuccess(callback, result);
    return true;
}

// Picture view and pointer.

bool BrowserCallbackAsycn::async_image_lock(const BrowserCallbackRef&, const RpcRequestRef&) {
    if (CGDrawView* canvas = CurrentDrawView()) canvas->click_imageViewLock();
    return true;
}

bool BrowserCallbackAsycn::async_image_zoomin(const BrowserCallbackRef&, const RpcRequestRef&) {
    if (CGDrawView* canvas = CurrentDrawView()) canvas->click_zoomInImageView();
    return true;
}

bool BrowserCallbackAsycn::async_image_zoomout(const BrowserCallbackRef&, const RpcRequestRef&) {
    if (CGDrawView* canvas = CurrentDrawView()) canvas->click_zoomOutImageView();
    return true;
}

// The same steps as async_image_move, for callers that already hold the flag, such as the numeric
// call functions.
void BrowserCallbackAsycn::SetPictureMoveMode(bool move) {
    CGDrawView* canvas = CurrentDrawView();
    if (canvas == nullptr) return;
    ShowCanvas(canvas);
    // Text still in its field is saved before the mode changes, so that switching to moving does
    // not lose it.
    if (canvas->textView) canvas->saveText();
    canvas->setIsMove(move);
}

bool BrowserCallbackAsycn::async_image_move(const BrowserCallbackRef&, const RpcRequestRef& request) {
    CGDrawView* canvas = CurrentDrawView();
    if (canvas == nullptr) return true;
    ShowCanvas(canvas);
    // Showing the canvas and saving the text do not depend on the parameters. Without them the
    // handler stops after this and the move mode stays as it was; a missing "move" turns it off.
    if (canvas->textView) canvas->saveText();
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    canvas->setIsMove(EditorFlag(params, "move").value_or(false));
    return true;
}

bool BrowserCallbackAsycn::async_image_mousedown_webview(const BrowserCallbackRef&, const RpcRequestRef&) {
    if (EditorViews* views = CurrentEditorViews()) views->resetBackgroundCursor();
    return true;
}

bool BrowserCallbackAsycn::async_image_restore_back(const BrowserCallbackRef&, const RpcRequestRef&) {
    // Goes back one step on the canvas only; async_image_back is the one that turns the engine to
    // an earlier step image.
    if (CGDrawView* canvas = CurrentDrawView()) canvas->previousStep();
    return true;
}

bool BrowserCallbackAsycn::async_image_zooming(const BrowserCallbackRef&, const RpcRequestRef&) {
    platform::ConsoleLog("async_image_zooming");
    return true;
}

bool BrowserCallbackAsycn::async_image_restore_saveimage(const BrowserCallbackRef&, const RpcRequestRef&) {
    platform::ConsoleLog("async_image_restore_saveimage");
    return true;
}

bool BrowserCallbackAsycn::image_setbackenable(const BrowserCallbackRef&, const RpcRequestRef&) {
    platform::ConsoleLog("------------image_setbackenable------------");
    return true;
}

bool BrowserCallbackAsycn::async_image_setheight_modelheight_baseheight(const BrowserCallbackRef&,
                                                                        const RpcRequestRef&) {
    return true;
}

// History and relief settings.

bool BrowserCallbackAsycn::async_image_back(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    const std::optional<int> index = StepIndex(EditorText(params, "step").value_or(""));
    if (!index) return true;
    // A local copy of the list, taken before the engine moves, so the path shown further down is
    // the one that was checked here.
    const std::vector<std::string> steps = CGRecetImage::shareInstance()->callBackImagePaths();
    // Fewer than five steps may exist. With two steps, "two" (index 1) is accepted and "three"
    // (index 2) is ignored.
    if (*index >= static_cast<int>(steps.size())) return true;
    ImageModel* image = ImageModel::shareInstance();
    // The engine's step takes the editor's default heights; the page's heights stay.
    const float base = image->getBaseHeight();
    const float relief = image->getModelHeight();
    image->processTurnToSpecificalStep(*index);
    // Must come before imageProcessfresh, which writes back whatever heights the model holds and
    // builds the preview from them.
    image->SetBaseAndModelHeight(base, relief);
    imageProcessfresh();
    // The engine and the view are brought to the step separately: the model turned to it above,
    // and this reads the step's file for display.
    if (EditorViews* views = CurrentEditorViews()) views->showPicture(ReadPicture(steps[*index]));
    ResetCanvas();
    return true;
}

bool BrowserCallbackAsycn::BackToInitialPicture() {
    const std::optional<std::string> initial = CGRecetImage::shareInstance()->getInitImagePath();
    // Checked before anything changes, so a false result leaves the model, the view and the canvas
    // untouched.
    if (!initial) return false;
    // Here the heights are not put back afterwards, unlike in async_image_back: the ones the model
    // holds after this call are kept.
    ImageModel::shareInstance()->processBackToInitial();
    imageProcessfresh();
    if (EditorViews* views = CurrentEditorViews()) views->showPicture(ReadPicture(*initial));
    ResetCanvas();
    return true;
}

bool BrowserCallbackAsycn::async_image_initial(const BrowserCallbackRef&, const RpcRequestRef&) {
    // The result is dropped, so the page is not told when there was no initial picture.
    BackToInitialPicture();
    return true;
}

bool BrowserCallbackAsycn::async_image_style(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    // The optional is passed on as it is, so a missing "style" reaches the model as no value and
    // not as an empty text.
    ImageModel::shareInstance()->set_imageStyle(EditorText(params, "style"));
    gl_getImageModelData();
    return true;
}

bool BrowserCallbackAsycn::async_image_setsize(const BrowserCallbackRef&, const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    const int x = static_cast<int>(EditorNumber(params, "x").value_or(0));
    const int y = static_cast<int>(EditorNumber(params, "y").value_or(0));
    // The page's y is the height and goes first: x 80 and y 60 become (60, 80, 100). The depth is
    // the same for each request, whatever it was before, and fractions of x and y are dropped.
    ImageModel::shareInstance()->imageprocees_SetModelSize(static_cast<float>(y), static_cast<float>(x),
                                                           100.0f);
    gl_getImageModelData();
    return true;
}

bool BrowserCallbackAsycn::async_image_fit_proportion(const BrowserCallbackRef&, const RpcRequestRef&) {
    ImageModel* image = ImageModel::shareInstance();
    const cv::Size2d fitted = image->getRelativeImageModelSize();
    double w = fitted.width;
    double h = fitted.height;
    const double d = image->getModelSizeDepth();
    // Raises a side below 10 and scales the other by the same factor, so the proportion holds. A
    // fitted size of 5 by 20 gives h = 20 * 10 / 5 = 40 and w = 10.0001, which is cut to 10 by 40.
    // The other side must be computed first, while the small side still has its old value.
    if (w < 10) {
        h = h * 10 / w;
        w = 10.0001;
    } else if (h < 10) {
        w = w * 10 / h;
        h = 10.0001;
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    // The depth passes through unchanged; only width and height are fitted.
    image->imageprocees_SetModelSize(static_cast<float>(height), static_cast<float>(width),
                                     static_cast<float>(d));
    gl_getImageModelData();
    // The whole numbers just given to the model are sent, so the page shows the size in use. This
    // goes straight to the view, without the log line that SendImageSize leaves to RunJSFunc.
    EvaluateInEditorPage("Image.SetImageSize('" + std::to_string(width) + "','" + std::to_string(height) +
                         "')");
    return true;
}

bool BrowserCallbackAsycn::async_image_setheight_base(const BrowserCallbackRef&,
                                                      const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) {
        // Without parameters the heights stay as they are, and neither the preview nor the window
        // is refreshed.
        WriteLog(std::wstring(L"点击啦 设置基地高度 按钮 未传递任何参数信息！"));
        return true;
    }
    ImageModel* image = ImageModel::shareInstance();
    // The setter takes both heights, so the model height is read and passed back to keep it. A
    // missing "height" counts as 0.
    image->SetBaseAndModelHeight(static_cast<float>(EditorNumber(params, "height").value_or(0)),
                                 image->getModelHeight());
    gl_getImageModelData();
    freshwindow();
    return true;
}

bool BrowserCallbackAsycn::async_image_setheight_model(const BrowserCallbackRef&,
                                                       const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) {
        WriteLog(std::wstring(L"点击啦 设置模型高度 按钮 未传递任何参数信息！"));
        return true;
    }
    ImageModel* image = ImageModel::shareInstance();
    // The mirror of async_image_setheight_base: here the base height is the one that is read and
    // passed back.
    image->SetBaseAndModelHeight(image->getBaseHeight(),
                                 static_cast<float>(EditorNumber(params, "height").value_or(0)));
    gl_getImageModelData();
    freshwindow();
    return true;
}

bool BrowserCallbackAsycn::async_image_getheight_modelheight_baseheight(const BrowserCallbackRef& callback,
                                                                        const RpcRequestRef&) {
    ImageModel* image = ImageModel::shareInstance();
    char relief[64];
    char base[64];
    // Both heights go out as text with one decimal, so 2.04 is sent as "2.0" and the page may show
    // slightly less than the model holds.
    std::snprintf(relief, sizeof relief, "%.1f", static_cast<double>(image->getModelHeight()));
    std::snprintf(base, sizeof base, "%.1f", static_cast<double>(image->getBaseHeight()));
    RpcReplyTexts(callback, {{"modelheight", relief}, {"baseheight", base}});
    return true;
}

bool BrowserCallbackAsycn::async_image_setbasemodeltype(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef& request) {
    const cJSON* params = EditorParamObject(*request);
    if (params == nullptr) return true;
    ImageModel* image = ImageModel::shareInstance();
    // Read before the switch, because the cases need to know which shape is being left.
    const int shape = image->imageProcess_GetShape();
    // Stores the size only when the board is being left. Going from the template to the photo
    // frame therefore does not overwrite the board size stored earlier.
    const auto rememberBoardSize = [image, shape] {
        if (shape != kShapeBoard) return;
        image->setLast_modeSizeWidth(static_cast<float>(image->getModelSizeWith()),
                                     static_cast<float>(image->getModelSizeHeight()),
                                     static_cast<float>(image->getModelSizeDepth()));
    };
    // A missing "type" counts as 0 and so selects the board.
    switch (static_cast<int>(EditorNumber(params, "type").value_or(0))) {
        case 0:
            // Coming back from another shape restores the stored size; when the board is already
            // selected its current size is kept. This setter takes the height first, while
            // setLast_modeSizeWidth above takes the width first.
            if (shape != kShapeBoard)
                image->imageprocees_SetModelSize(image->modeSizeHeight_last(), image->modeSizeWidth_last(),
                                                 image->modeSizeDepth_last());
            image->imageProcess_SetShape(kShapeBoard);
            break;
        case 1:
            rememberBoardSize();
            image->imageProcess_SetShape(kShapeTemplate);
            break;
        case 2:
            rememberBoardSize();
            image->imageProcess_SetShape(kShapePhotoFrame);
            break;
        // An unknown type leaves the shape alone, yet the model is still rebuilt and the reply
        // still reports success.
        default:
            break;
    }
    // The shape is read again from the model, because the variable above still holds the one
    // before the switch.
    image->setImageToModelWithShap(image->imageProcess_GetShape());
    gl_getImageModelData();
    ReplyResponse(callback, "set base model type success");
    return true;
}

bool BrowserCallbackAsycn::async_image_getbasemodeltype(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef&) {
    const int shape = ImageModel::shareInstance()->imageProcess_GetShape();
    // The reverse of the numbers in async_image_setbasemodeltype. Shapes other than the template
    // and the photo frame, not just the board, are reported as "0".
    RpcReplyTexts(callback, {{"type", shape == kShapeTemplate     ? "1"
                                      : shape == kShapePhotoFrame ? "2"
                                                                  : "0"}});
    return true;
}

bool BrowserCallbackAsycn::async_image_reverse(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // The returned picture is ignored; only the relief preview is refreshed, and the picture in
    // the editor views is not touched from here.
    ImageModel::shareInstance()->Reverse();
    gl_getImageModelData();
    RpcReplySuccessText(callback);
    return true;
}

bool BrowserCallbackAsycn::async_reverse(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // The counterpart of async_image_reverse: it shows the returned picture in the editor views
    // and posts the change, but asks for no preview refresh itself. The reply differs too, with
    // its text under "response". Both toggle the same setting, so calling one after the other
    // undoes the reversal.
    callViewControllerImageChangWithImage(ImageModel::shareInstance()->Reverse());
    ReplyResponse(callback, "reverse success");
    return true;
}
