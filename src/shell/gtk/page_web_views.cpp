/*
 * Hosts the program's two web pages in WebKitGTK views and carries their messages to native code.
 * Pages and kept pictures load through a scheme of the program's own, answered by
 * OnPageSchemeRequest, so RegisterPageScheme has to run before a page is loaded. HTMLview builds
 * the view, injects the bridge script and passes a script message on once AcceptBridgeMessage has
 * taken it. The two controllers set onMessage, load their page last and route messages by method
 * name. The image page's controller also ties its view to notifications that show and size it.
 */
#include "shell/gtk/page_web_views.h"

#include <cjson/cJSON.h>

#include "common/alert.h"
#include "common/callback_manager.h"
#include "common/file_helpers.h"
#include "common/log.h"
#include "common/page_script.h"
#include "common/text_conversions.h"
#include "handlers/browser_callback_asycn.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "relief_editor/image_model.h"
#include "shell/gtk/window_test_hook.h"
#include "shell/kept_pictures.h"
#include "shell/scheme_interface.h"
#include "view/gl_view.h"

namespace {

// What the resource protocol answers for one request of the page scheme.
class CollectingClient : public URLProtocolClient {
public:
    void didReceiveResponse(const URLResponse& r, URLCacheStoragePolicy) override { response = r; }
    void didLoadData(const std::string& data) override { body += data; }
    void didFinishLoading() override { finished = true; }
    void didFailWithError(const URLError& e) override {
        failed = true;
        error = e;
    }

    URLResponse response;
    std::string body;
    // Both flags false after startLoading means that no answer came, which OnPageSchemeRequest
    // treats as a failure.
    bool finished = false;
    bool failed = false;
    URLError error;
};

void FinishWithError(WebKitURISchemeRequest* request, const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void FinishWithStream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                      const std::string& mimeType) {
    // `size` is the length announced to WebKit and has to match what the stream delivers. The
    // response holds its own reference to the stream, so the caller still releases the one it has.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    if (!mimeType.empty()) webkit_uri_scheme_response_set_content_type(response, mimeType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Keeps WebKit from storing the answer, so a file that changed is read afresh at the next
    // request.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void FinishWithBody(WebKitURISchemeRequest* request, const std::string& body, const std::string& mimeType) {
    // g_bytes_new copies the body: WebKit may read the stream after the caller's string is gone.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    FinishWithStream(request, stream, static_cast<gint64>(body.size()), mimeType);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// A picture the program keeps in its data folder; anything the mapping refuses is not found.
// The file is streamed: WebKit reads it off the main thread, which never holds it whole.
void AnswerKeptPicture(WebKitURISchemeRequest* request, const std::string& url) {
    const auto picture = FindKeptPicture(url, KeptPictureFolders());
    if (!picture) {
        FinishWithError(request, "not found");
        return;
    }
    GFile* file = g_file_new_for_path(picture->path.c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    // The size of the file opened, not of the name looked at: a file replaced in between is
    // measured again.
    GFileInfo* info =
        stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)
               : nullptr;
    const goffset size = info ? g_file_info_get_size(info) : -1;
    if (info) g_object_unref(info);
    // A file of exactly kMaxPictureBytes still passes. A stream opened for a file that is turned
    // away is released here, as no response takes it.
    if (!stream || size < 0 || size > kMaxPictureBytes) {
        if (stream) g_object_unref(stream);
        FinishWithError(request, "not found");
        return;
    }
    FinishWithStream(request, G_INPUT_STREAM(stream), size, picture->mimeType);
    g_object_unref(stream);
}

// Finishes the request exactly once on every path, with a body, a stream or an error; a request
// left unanswered would keep the page waiting. Kept pictures are tried first, and other addresses
// are mapped to file URLs.
void OnPageSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri && IsKeptPictureUrl(uri)) {
        AnswerKeptPicture(request, uri);
        return;
    }
    const std::string fileUrl = PageUrlToFileUrl(uri ? uri : "");
    if (fileUrl.empty()) {
        FinishWithError(request, "not a page URL");
        return;
    }
    CollectingClient client;
    {
        // The protocol keeps to this inner block, so it is gone before the collected answer is
        // read, while the client it reports to outlives it.
        SchemeInterface protocol(URLRequest{fileUrl, {}}, client);
        protocol.startLoading();
    }
    // Files are answered before startLoading returns; anything else is a failure here.
    if (client.failed || !client.finished) {
        FinishWithError(request, client.failed ? client.error.description : "no answer");
        return;
    }
    FinishWithBody(request, client.body, client.response.mimeType);
}

// A page of the package stays in its own view; the desktop gets only http, https and mailto.
void OpenOutside(const std::string& url) {
    // Checks the address again by itself, so callers can pass one that was refused: it ends up in
    // the log.
    if (ChooseNavigation(url) == NavigationChoice::kOpenExternal)
        platform::OpenWithDefaultHandler(url);
    else
        WriteLogA("page view: refused to open ", url);
}

// A page asks for a new window (by script or a link with a target): no window is made.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    OpenOutside(uri ? uri : "");
    return nullptr;
}

}  // namespace

bool RegisterPageScheme() {
    // A static initialised by a call runs once, so calling this again does not register the scheme
    // twice with the shared context.
    static const bool registered = [] {
        WebKitWebContext* context = webkit_web_context_get_default();
        webkit_web_context_register_uri_scheme(context, kPageScheme, OnPageSchemeRequest, nullptr, nullptr);
        // Only the package's own pages (and local files) may load from the page scheme.
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_local(security, kPageScheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
        return true;
    }();
    return registered;
}

// The order matters: the scripts have to be in the content manager, and the manager in the view,
// before LoadPage starts a page. The token goes into the bridge script and is handed to
// AcceptBridgeMessage with each message that comes back.
HTMLview::HTMLview(BridgePage page, const std::string& token) : m_page(page), m_token(token) {
    m_content = webkit_user_content_manager_new();
    const std::string signal = std::string("script-message-received::") + kBridgeHandlerName;
    // Connected before the handler is registered, so no message can arrive without a receiver. The
    // signal's detail has to be the registered name.
    g_signal_connect(m_content, signal.c_str(), G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(m_content, kBridgeHandlerName);
    // Injected at document start, so the bridge is there before the page's own scripts run, and in
    // the top frame, so embedded frames do not get it.
    WebKitUserScript* script =
        webkit_user_script_new(BridgeUserScript(page, token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);
    // A window test drives the pages from its own side; nothing of it is in the package.
    if (const std::string test =
            page == BridgePage::kMain ? window_test::MainPageScript() : window_test::EditorPageScript();
        !test.empty()) {
        WebKitUserScript* driver =
            webkit_user_script_new(test.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content, driver);
        webkit_user_script_unref(driver);
    }

    // The content manager can be given to a view only while the view is being constructed, hence
    // g_object_new with the property.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", m_content, nullptr));
    g_object_ref_sink(m_view);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // Lets window.open raise "create" without a click; OnCreate then makes no window and passes
    // the address to OpenOutside.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    const GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(m_view, &clear);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "notify::title", G_CALLBACK(OnTitle), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), nullptr);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
    // The pages show no context menu of their own.
    g_signal_connect(m_view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
}

HTMLview::~HTMLview() {
    // Handlers go first: the view and the content manager can outlive this object through other
    // references and would call into it.
    g_signal_handlers_disconnect_by_data(m_content, this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_unref(m_view);
    g_object_unref(m_content);
    if (m_scriptContext) g_object_unref(m_scriptContext);
    // HRImageWebViewController registers observers under the view's address, and they are taken
    // away here.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Runs asynchronously and drops both the result and any script error, as no callback is given.
void HTMLview::EvaluateScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void HTMLview::LoadPage(const std::string& fileName) {
    const std::string url = PageSchemeUrl(SchemeInterface::PageFolder() + "/" + fileName);
    webkit_web_view_load_uri(m_view, url.c_str());
}

void HTMLview::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<HTMLview*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The script context that carries the messages on this side is kept for the view's life,
    // so that not every message builds and tears down a script machine of its own.
    if (!self->m_scriptContext)
        self->m_scriptContext = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // A value that is not a string goes on as empty text and is left to AcceptBridgeMessage to
    // judge.
    std::string text;
    if (jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text = chars ? chars : "";
        g_free(chars);
    }
    const char* uri = webkit_web_view_get_uri(self->m_view);
    BridgeRefusal why = BridgeRefusal::kNone;
    const auto message = AcceptBridgeMessage(self->m_page, text, self->m_token, uri ? uri : "", &why);
    if (!message) {
        WriteLogA("page bridge: refused a message: ", BridgeRefusalText(why));
        if (self->onRefusal) self->onRefusal(why);
        return;
    }
    if (self->onMessage) self->onMessage(*message);
}

// TRUE tells WebKit that the decision was made here, so each path has to use or ignore it before
// returning.
gboolean HTMLview::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
    // Every request gets its answer here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A response decision is another class than the navigation decision cast to below, so it
        // is settled first.
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool linkClicked =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (ChooseNavigation(url)) {
        case NavigationChoice::kShowInView:
            // No second window: a page of the package asked for in a new window stays out.
            if (newWindow)
                webkit_policy_decision_ignore(decision);
            else
                webkit_policy_decision_use(decision);
            break;
        case NavigationChoice::kOpenExternal:
        case NavigationChoice::kRefuse:
            webkit_policy_decision_ignore(decision);
            // A clicked link or a new window is passed to OpenOutside. Other moves of this kind,
            // such as a script that sets the location, are dropped without a log line.
            if (newWindow || linkClicked) OpenOutside(url);
            break;
    }
    return TRUE;
}

void HTMLview::OnTitle(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<HTMLview*>(data);
    const char* title = webkit_web_view_get_title(self->m_view);
    if (self->onTitle) self->onTitle(title ? title : "");
}

// The page's process ended on its own (a crash, or the system's memory limit): the page is
// loaded again, so the window does not stay blank; a page that keeps ending is left as it is.
void HTMLview::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                      gpointer data) {
    auto* self = static_cast<HTMLview*>(data);
    // An end the program asked for is not a failure and must not bring the page back.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit";
    constexpr int kMostReloads = 3;
    // Counts of 0, 1 and 2 load the page again; at 3 it stays as it is.
    const bool reload = self->m_reloads < kMostReloads;
    WriteLogA(std::string("page view: the page's process ") + why,
              reload ? "; loading the page again" : "; not loaded again");
    window_test::Report(std::string("page process ") + why + (reload ? " reloaded" : " left"));
    if (!reload) return;
    ++self->m_reloads;
    if (self->m_scriptContext) {
        g_object_unref(self->m_scriptContext);
        self->m_scriptContext = nullptr;
    }
    webkit_web_view_reload(self->m_view);
}

// Unwraps a JSON string: "W" in its quotes becomes the bare letter, while {"a":1}, a number or
// text that does not parse comes back unchanged. A failed parse gives null, which both cJSON calls
// below accept.
std::string BridgeArgumentText(const std::string& argumentJson) {
    cJSON* value = cJSON_Parse(argumentJson.c_str());
    std::string text = cJSON_IsString(value) ? value->valuestring : argumentJson;
    cJSON_Delete(value);
    return text;
}

HRSetWebViewController::HRSetWebViewController(HTMLview* view, std::function<GLView*()> glView)
    : webView(view), m_glView(std::move(glView)) {}

void HRSetWebViewController::awakeFromNib() {
    // What a message needs is put in place before LoadPage, because the page can send as soon as
    // its scripts run and cefQueryOSX dereferences asycn_cb.
    initManager(webView);
    // The lambda keeps a bare pointer to the controller, so the controller has to live as long as
    // messages can arrive.
    webView->onMessage = [this](const BridgeMessage& message) { OnMessage(message); };
    asycn_cb = std::make_shared<BrowserCallbackAsycn>();
    asycn_cb->InitFunction();
    asycn_cb->webView = webView;
    webView->LoadPage("index.html");
}

// cefQueryOSX gets the argument as raw JSON, the others as unwrapped text. An unknown method name
// is ignored.
void HRSetWebViewController::OnMessage(const BridgeMessage& message) {
    if (message.method == "cefQueryOSX") {
        cefQueryOSX(message.argumentJson);
    } else if (message.method == "cefQueryCancelOSX") {
        cefQueryCancelOSX(BridgeArgumentText(message.argumentJson));
    } else if (message.method == "KeyDownOC") {
        KeyDown_OC(BridgeArgumentText(message.argumentJson));
    } else if (message.method == "KeyUPOC") {
        KeyUPOC(BridgeArgumentText(message.argumentJson));
    }
}

void HRSetWebViewController::cefQueryOSX(const std::string& queryJson) {
    XCallbackManager::shareInstance().dispatch(manageWebView, *asycn_cb, queryJson);
}

void HRSetWebViewController::cefQueryCancelOSX(const std::string& callbackKey) {
    XCallbackManager::shareInstance().cancel(callbackKey);
}

void HRSetWebViewController::KeyDown_OC(const std::string& key) {
    if (key == "unUsed") return;
    // The view is asked for at each key press and may be null, in which case the key is dropped.
    if (GLView* view = m_glView()) view->KeyAction(key);
}

void HRSetWebViewController::KeyUPOC(const std::string& key) {
    if (key == "unUsed") return;
    if (GLView* view = m_glView()) view->KeyUpAction(key);
}

HRImageWebViewController::HRImageWebViewController(HRImageWebView* view) : imageWebView(view) {}

HRImageWebViewController::~HRImageWebViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void HRImageWebViewController::awakeFromNib() {
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "addImage",
                       [this](const std::string&, const platform::NotificationInfo&) { addImage(); });
    // The page view shows itself once the picture area is built, and follows the window.
    HTMLview* view = imageWebView;
    // Registered under the view and not the controller, so that removing the controller's
    // observers leaves it alone; HTMLview's destructor clears it.
    center.addObserver(
        view, "addImageYES", [view](const std::string&, const platform::NotificationInfo& info) {
            platform::NotificationCenter& c = platform::NotificationCenter::defaultCenter();
            // Removed first, so a repeated addImageYES does not stack a second size observer, and
            // one whose isAddImage is not YES leaves none.
            c.removeObserver(view, "sizeChange");
            const auto entry = info.find("isAddImage");
            if (entry == info.end() || entry->second != "YES") return;
            gtk_widget_show(view->Widget());
            c.addObserver(
                view, "sizeChange", [view](const std::string&, const platform::NotificationInfo& size) {
                    // Hidden again unless the editor is open (the view's own drawing pass would).
                    if (!platform::UserDefaults::GetBool("isAddImage")) return;
                    // Half the width given: "1200" becomes 600, and a missing entry or text that
                    // is no number becomes 0. The height of -1 leaves it to the widget.
                    const auto w = size.find("width");
                    gtk_widget_set_size_request(
                        view->Widget(),
                        w == size.end() ? 0 : static_cast<int>(std::atof(w->second.c_str()) * 0.5), -1);
                    gtk_widget_show(view->Widget());
                });
        });
    initManager(imageWebView);
    imageWebView->onMessage = [this](const BridgeMessage& message) { OnMessage(message); };
    asycn_cb = std::make_shared<BrowserCallbackAsycn>();
    asycn_cb->webView = imageWebView;
    imageWebView->LoadPage("3d.html");
}

void HRImageWebViewController::OnMessage(const BridgeMessage& message) {
    if (message.method == "cefQueryOSX") {
        cefQueryOSX(message.argumentJson);
    } else if (message.method == "cefQueryCancelOSX") {
        cefQueryCancelOSX(BridgeArgumentText(message.argumentJson));
    } else if (message.method == "myclose") {
        myclose();
    } else if (message.method == "alert") {
        alert(BridgeArgumentText(message.argumentJson));
    }
}

// Runs on the addImage notification: makes the page opaque, calls Image.init in it and sets the
// image style back to "Gray", whatever it was before.
void HRImageWebViewController::addImage() {
    GtkWidget* page = imageWebView->Widget();
    gtk_widget_set_opacity(page, 1);
    RunJSFunc(2, std::string("Image.init"));
    ImageModel::shareInstance()->set_imageStyle(std::string("Gray"));
}

void HRImageWebViewController::cefQueryOSX(const std::string& queryJson) {
    XCallbackManager::shareInstance().dispatch(manageWebView, *asycn_cb, queryJson);
}

void HRImageWebViewController::cefQueryCancelOSX(const std::string& callbackKey) {
    XCallbackManager::shareInstance().cancel(callbackKey);
}

void HRImageWebViewController::myclose() {
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName("CloseImages");
    center.removeObserver(this, "addImage");
    center.removeObserver(this, "addImageYES");
    platform::UserDefaults::Remove("isAddImage");
    // With the flag false, the sizeChange observer returns before it sizes or shows the page.
    platform::UserDefaults::SetBool("isAddImage", false);
    platform::UserDefaults::Synchronize();
}

void HRImageWebViewController::alert(const std::string& text) {
    Alert shown;
    shown.messageText = L"来自网页的消息";
    // The page's text goes in as informative text, which TextLabel shows without reading markup.
    shown.informativeText = StringToWString(text);
    shown.buttons[0] = L"OK";
    RunAlertModal(shown);
}
