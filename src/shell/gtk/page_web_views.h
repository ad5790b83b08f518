#pragma once
// The two page views of the main window (WebKitGTK 4.1) and their controllers: the main
// page "/scheme2/index.html" and the image-editor page "/scheme2/3d.html". Both are served
// by the page scheme through the resource protocol, draw no background of their own (the 3D
// view shows through) and reach native code only through the bridge's user script; replies
// run as scripts in the view that asked, on the main thread. Only the main page's handler
// object registers the handler names; the registry serves both pages.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/page_view.h"
#include "shell/page_bridge.h"

class BrowserCallbackAsycn;
class GLView;

// The main page's WebKit view; the image-editor page's view is the same kind of view.
class HTMLview : public platform::PageView {
public:
    HTMLview(BridgePage page, const std::string& token);
    ~HTMLview() override;
    HTMLview(const HTMLview&) = delete;
    HTMLview& operator=(const HTMLview&) = delete;

    GtkWidget* Widget() const { return GTK_WIDGET(m_view); }
    WebKitWebView* View() const { return m_view; }
    void EvaluateScript(const std::string& script) override;
    // Loads a file of the page folder ("index.html", "3d.html").
    void LoadPage(const std::string& fileName);

    // One accepted call of the page's script object.
    std::function<void(const BridgeMessage&)> onMessage;
    // Every refused message, with the reason (logged; the test hook records it too).
    std::function<void(BridgeRefusal)> onRefusal;
    // The page's title changed.
    std::function<void(const std::string&)> onTitle;

private:
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnTitle(GObject*, GParamSpec*, gpointer self);
    static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self);

    BridgePage m_page;
    std::string m_token;
    WebKitUserContentManager* m_content = nullptr;
    WebKitWebView* m_view = nullptr;
    JSCContext* m_scriptContext = nullptr;
    int m_reloads = 0;  // loads of the page after its process ended
};

// The image-editor page's view.
class HRImageWebView : public HTMLview {
public:
    explicit HRImageWebView(const std::string& token) : HTMLview(BridgePage::kImageEditor, token) {}
};

// Registers the page scheme with WebKit's default context (once per process); false when
// the registration failed.
bool RegisterPageScheme();

// Records the view that receives the replies of the requests made through the controller.
class BaseWebViewController {
public:
    virtual ~BaseWebViewController() = default;
    void initManager(platform::PageView* webView) { manageWebView = webView; }
    platform::PageView* manageWebView = nullptr;
};

// The main page's controller: the handler object, the registry's names and the key bridge
// to the 3D view.
class HRSetWebViewController : public BaseWebViewController {
public:
    HRSetWebViewController(HTMLview* webView, std::function<GLView*()> glView);
    void awakeFromNib();

    void cefQueryOSX(const std::string& queryJson);
    void cefQueryCancelOSX(const std::string& callbackKey);
    void KeyDown_OC(const std::string& key);
    void KeyUPOC(const std::string& key);

    HTMLview* webView;
    std::shared_ptr<BrowserCallbackAsycn> asycn_cb;

private:
    void OnMessage(const BridgeMessage& message);
    std::function<GLView*()> m_glView;
};

// The image-editor page's controller: its own handler object, no registration.
class HRImageWebViewController : public BaseWebViewController {
public:
    explicit HRImageWebViewController(HRImageWebView* imageWebView);
    ~HRImageWebViewController() override;
    void awakeFromNib();
    // "addImage": the page is made opaque and started ("Image.init").
    void addImage();

    void cefQueryOSX(const std::string& queryJson);
    void cefQueryCancelOSX(const std::string& callbackKey);
    // The page asks to leave the editor.
    void myclose();
    void alert(const std::string& text);

    HRImageWebView* imageWebView;
    std::shared_ptr<BrowserCallbackAsycn> asycn_cb;
    bool isAddimageYES = false;

private:
    void OnMessage(const BridgeMessage& message);
};

// The page's argument as text: a JSON string's value, anything else as JSON text.
std::string BridgeArgumentText(const std::string& argumentJson);
