#pragma once
// The main window in GTK 3: a GtkWindow whose content view is a GtkOverlay holding the 3D
// view at the bottom and the main page and the image-editor page above it. Every event GTK
// dispatches is first handled as usual and then, when it lies inside the window, handed to
// the 3D view ("MouseAction"): the page views lie above the 3D view and take the events
// themselves, and the page's mouse-block regions tell the 3D view which to leave alone.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gl_view_widget.h"
#include "shell/gtk/page_web_views.h"
#include "shell/main_window.h"

class GLView;

// The content view controller: the 3D view, the two page views and their controllers.
class ViewController {
public:
    ViewController();
    ~ViewController();
    // Null with the reason when the 3D view's GL context cannot be made.
    bool viewDidLoad(std::string* error);

    GtkWidget* view() const { return m_overlay; }
    GLView* glView() const { return m_glView.get(); }
    GtkGLViewHost* glHost() const { return m_glHost.get(); }
    PageWebView* mainWebView() const { return m_mainWebView.get(); }
    PageWebView* imageWebView() const { return m_imageWebView.get(); }

    // Image-editor page: shown over the left half while a picture is open.
    void ImageAction(const std::string& path);
    void CloseImagesAction();
    void sizeChange(double width, double height);

private:
    GtkWidget* m_overlay = nullptr;
    std::string m_token;
    std::unique_ptr<GtkGLViewHost> m_glHost;
    std::shared_ptr<GLView> m_glView;
    std::unique_ptr<PageWebView> m_mainWebView;
    std::unique_ptr<PageWebView> m_imageWebView;
    std::unique_ptr<HRSetWebViewController> m_setWebViewController;
    std::unique_ptr<HRImageWebViewController> m_imageWebViewController;
};

// The GTK window around MainWindow's behaviour.
class GtkMainWindow {
public:
    explicit GtkMainWindow(ViewController& controller);
    ~GtkMainWindow();
    GtkWidget* Widget() const { return m_window; }
    MainWindow& State() { return m_state; }
    // Asks the window to close, as the close button does.
    void RequestClose();
    // The window was closed: the close toggle and, on the first close, the shutdown.
    std::function<void()> onClosed;

private:
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void OnEvent(GdkEvent* event, gpointer self);
    void sendEvent(GdkEvent* event);

    ViewController& m_controller;
    MainWindow m_state;
    GtkWidget* m_window = nullptr;
    bool m_fullScreen = false;
    bool m_lastPressDouble = false;
};

// TRWindowController's step once the window has loaded: title and moving behaviour.
void windowDidLoad(GtkWidget* window);
