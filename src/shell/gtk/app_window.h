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

#include "relief_editor/canvas_geometry.h"
#include "shell/custom_views.h"
#include "shell/gtk/gl_view_widget.h"
#include "shell/gtk/image_editor_area.h"
#include "shell/gtk/page_web_views.h"
#include "shell/gtk/picture_canvas.h"
#include "shell/main_window.h"

class CGCutView;
class CGDrawView;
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
    HTMLview* mainWebView() const { return m_mainWebView.get(); }
    HRImageWebView* imageWebView() const { return m_imageWebView.get(); }

    // The image editor's picture area, built while a picture is open: the editor page over
    // the left half, the picture in a frame inside it and the draw view on the picture.
    // Handlers of the notifications "addImage" (the picture's path), "changImage" (the new
    // picture's file as object), "CloseImages", "async_set_color" (the theme as object),
    // "sizeChange" (subscribed at the first opening) and "ReloadView".
    void ImageAction(const std::string& path);
    void initimage(const std::string& path);
    void ChangeImagesAction(const std::string& path);
    void CloseImagesAction();
    void Async_changColor(const std::string& theme);
    void sizeChange(double width, double height);
    void receivedNotif();
    // The picture's aspect-fit rectangle inside `frame` (also the draw view's, when it zooms
    // or locks the picture).
    CGRect changLocalTranMouseViewWithMyImageViewFrame(const CGRect& frame) const;

    GtkHRImageView* myimageView() const { return m_myimageView.get(); }
    TRColorView* showImageView() const { return m_showImageView.get(); }
    GtkHGDrawBGView* Bg_imageView() const { return m_Bg_imageView.get(); }
    CGDrawView* drawView() const { return m_canvas.drawView(); }
    // The editor left the picture: the draw view goes (it is kept over closings otherwise).
    void removeDrawView() { m_canvas.removeDrawView(); }
    CGCutView* cutView() const { return m_cutView; }
    void setCutView(CGCutView* view) { m_cutView = view; }
    CGSize initImageSize() const { return m_initImageSize; }
    CGRect imagefram_Background() const { return m_imagefram_Background; }
    // The constraint constant kept equal to the editor page's width.
    double ImageWebViewRightLatout() const { return m_ImageWebViewRightLatout; }
    // The editor page's frame (content view coordinates).
    CGRect imageWebViewFrame() const { return m_imageWebViewFrame; }
    PictureCanvas& canvas() { return m_canvas; }

private:
    static gboolean OnChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer self);
    double contentWidth() const;
    double contentHeight() const;
    void setImageWebViewFrame(double width, double height);
    // Places the picture view, the draw view's area and the overlay areas at the frames the
    // canvas host holds, and tells the canvas the frames around it.
    void layoutPicture();

    GtkWidget* m_overlay = nullptr;
    std::string m_token;
    std::unique_ptr<GtkGLViewHost> m_glHost;
    std::shared_ptr<GLView> m_glView;
    std::unique_ptr<HTMLview> m_mainWebView;
    std::unique_ptr<HRImageWebView> m_imageWebView;
    std::unique_ptr<HRSetWebViewController> m_setWebViewController;
    std::unique_ptr<HRImageWebViewController> m_imageWebViewController;

    std::unique_ptr<GtkHRImageView> m_myimageView;
    std::unique_ptr<TRColorView> m_showImageView;
    std::unique_ptr<GtkHGDrawBGView> m_Bg_imageView;
    PictureCanvas m_canvas;
    CGCutView* m_cutView = nullptr;
    CGSize m_initImageSize;
    CGRect m_imagefram_Background;
    CGRect m_imageWebViewFrame;
    double m_ImageWebViewRightLatout = 0;
    bool m_sizeChangeSubscribed = false;
};

// The main window's content view (the overlay of ViewController) while the window exists;
// the cursors are set on its window. Main thread.
extern GtkWidget* MainContentView;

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
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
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
