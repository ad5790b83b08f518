/*
 * Holds the main window together: ViewController stacks the 3D view, the main page and the editor
 * page in one GTK overlay, and opens, lays out and closes the edited picture; GtkMainWindow puts
 * that overlay in a top-level window and forwards pointer events to the 3D view. Picture commands
 * arrive as named notifications. Layout flows from the editor page's frame to the picture
 * background, then to the picture and the canvas areas on it. viewDidLoad must succeed before a
 * GtkMainWindow is built, because the window adopts the overlay made there. Both destructors
 * withdraw global hooks that point into their objects.
 */
#include "shell/gtk/app_window.h"

#include <algorithm>
#include <cmath>

#include "common/config_store.h"
#include "common/log.h"
#include "common/mac_globe.h"
#include "common/page_script.h"
#include "handlers/preference_handlers.h"
#include "handlers/system_ctrl.h"
#include "platform/bundle.h"
#include "platform/cursor.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "relief_editor/cg_cut_view.h"
#include "relief_editor/cg_track_mouse.h"
#include "relief_editor/image_model.h"
#include "shell/colour_theme_sink.h"
#include "shell/gtk/context_menu_gtk.h"
#include "shell/gtk/editor_window_views.h"
#include "shell/gtk/window_test_hook.h"
#include "shell/page_bridge.h"
#include "shell/picture_area.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/mouse_event.h"

// The token is made once here, and viewDidLoad hands the same value to both pages.
ViewController::ViewController() : m_token(MakeBridgeToken()) {
    MACGlobe::sharedMACGlobeManager().setViewController(this);
}

// The global registrations are withdrawn in the body because the members they refer to are
// destroyed only after it.
ViewController::~ViewController() {
    EditorWindowViews::shareInstance().Attach(nullptr);
    // Cleared only while it still names this object, so that another controller registered since
    // then stays in place.
    if (MACGlobe::sharedMACGlobeManager().viewController() == this)
        MACGlobe::sharedMACGlobeManager().setViewController(nullptr);
    SetPageColorListener(nullptr);
    RemoveColourThemeSink();
    // Late redraw requests of workers find no view rather than a view without its host.
    GLSence::instance()->SetView(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::SetMainPageView(nullptr);
    platform::SetImageEditorPageView(nullptr);
    SetContextMenuPresenter(nullptr);
}

// Builds the views first, then connects observers and global hooks to them. If the 3D host cannot
// be created, it returns false before any page, overlay or observer exists, so the caller must not
// go on to build the window.
bool ViewController::viewDidLoad(std::string* error) {
    WriteLog(RegisterPageScheme() ? L"URLProtocol registration successful."
                                  : L"URLProtocol registration failed.");
    // initimage sets this flag when a picture opens; a new start has none open.
    platform::UserDefaults::SetBool("isAddImage", false);
    platform::UserDefaults::Synchronize();

    m_glHost = GtkGLViewHost::Create(error);
    if (!m_glHost) return false;
    m_glView = std::make_shared<GLView>(m_glHost.get());
    m_glHost->SetView(m_glView);
    m_mainWebView = std::make_unique<HTMLview>(BridgePage::kMain, m_token);
    m_imageWebView = std::make_unique<HRImageWebView>(m_token);

    // The 3D view is the bottom view; the pages lie above it in this order.
    m_overlay = gtk_overlay_new();
    g_object_ref_sink(m_overlay);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_glHost->Widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_mainWebView->Widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_imageWebView->Widget());
    gtk_widget_set_halign(m_imageWebView->Widget(), GTK_ALIGN_START);
    // The program shows the window with gtk_widget_show_all, which would otherwise reveal the
    // editor page at start.
    gtk_widget_set_no_show_all(m_imageWebView->Widget(), TRUE);
    // The editor page and the picture background lie exactly at their frames.
    g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(OnChildPosition), this);
    // The editor's handlers and the relief conversion reach the canvas and picture view.
    EditorWindowViews::shareInstance().Attach(this);

    // The observers are registered under this object's address, which lets the destructor remove
    // them with one call.
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "addImage", [this](const std::string&, const platform::NotificationInfo& info) {
        // A notification without a path opens the picture view with an empty path.
        const auto path = info.find("path");
        ImageAction(path == info.end() ? std::string() : path->second);
    });
    center.addObserver(this, "ReloadView",
                       [this](const std::string&, const platform::NotificationInfo&) { receivedNotif(); });
    center.addObserver(this, "CloseImages", [this](const std::string&, const platform::NotificationInfo&) {
        CloseImagesAction();
    });
    center.addObserver(this, "changImage",
                       [this](const std::string& picture, const platform::NotificationInfo&) {
                           ChangeImagesAction(picture);
                       });
    center.addObserver(
        this, "async_set_color",
        [this](const std::string& theme, const platform::NotificationInfo&) { Async_changColor(theme); });
    // The theme's page handler runs on a worker; its notification is delivered on the main
    // thread like every other.
    SetPageColorListener([](const std::string& theme) {
        platform::MainQueue::Post([theme] {
            platform::NotificationCenter::defaultCenter().postNotificationName("async_set_color", theme);
        });
    });
    // The themes reach the 3D view and the editor from the start (the page applies the stored
    // one once it has loaded).
    InstallColourThemeSink([](const ColourTheme& theme) {
        window_test::Report("colour-theme " + theme.name + " scheme " +
                            std::to_string(GLSence::instance()->m_colourScheme) + " editor " +
                            std::to_string(ImageModel::shareInstance()->nBackgroundColor()));
    });
    // A change reported by the canvas places the picture and its drawing areas anew from the
    // canvas's frames.
    m_canvas.onChanged = [this] { layoutPicture(); };

    platform::SetMainPageView(m_mainWebView.get());
    platform::SetImageEditorPageView(m_imageWebView.get());
    GLSence::instance()->SetView(m_glView);
    SetContextMenuPresenter(std::make_shared<GtkContextMenuPresenter>(m_glHost->Widget()));

    // The 3D view is looked up at each call through the lambda, not stored as a pointer.
    m_setWebViewController =
        std::make_unique<HRSetWebViewController>(m_mainWebView.get(), [this] { return glView(); });
    m_imageWebViewController = std::make_unique<HRImageWebViewController>(m_imageWebView.get());
    m_mainWebView->onRefusal = [](BridgeRefusal why) {
        window_test::Report(std::string("refused ") + BridgeRefusalText(why));
    };
    m_imageWebView->onRefusal = m_mainWebView->onRefusal;
    // Woken last, when the pages, the observers and the scene's view are in place.
    m_setWebViewController->awakeFromNib();
    m_imageWebViewController->awakeFromNib();
    return true;
}

// Gives the editor page and the picture background their exact frames. FALSE leaves the child to
// GTK's placement by alignment, which also holds for the editor page while its frame has no width.
gboolean ViewController::OnChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                                         gpointer data) {
    auto* self = static_cast<ViewController*>(data);
    CGRect frame;
    if (child == self->m_imageWebView->Widget() && self->m_imageWebViewFrame.size.width > 0)
        frame = self->m_imageWebViewFrame;
    else if (self->m_Bg_imageView && child == self->m_Bg_imageView->Widget())
        frame = self->m_Bg_imageView->frame();
    else
        return FALSE;
    // GTK allocations start at the top left, so the frame is turned over within the content
    // height.
    const CGRect top = picture_area::Flipped(frame, self->contentHeight());
    GtkRequisition minimum;
    // GTK expects a child to be measured before it is allocated, and it warns about sizes under
    // the minimum. The frame is therefore rounded and then raised if needed: 299.6 becomes 300,
    // and an empty frame becomes the minimum size.
    gtk_widget_get_preferred_size(child, &minimum, nullptr);
    allocation->x = static_cast<int>(std::lround(top.origin.x));
    allocation->y = static_cast<int>(std::lround(top.origin.y));
    allocation->width = std::max(minimum.width, static_cast<int>(std::lround(top.size.width)));
    allocation->height = std::max(minimum.height, static_cast<int>(std::lround(top.size.height)));
    return TRUE;
}

// GTK reports a size of 1 for a widget not yet laid out, so anything up to 1 falls back to the 3D
// host's own size. contentHeight does the same.
double ViewController::contentWidth() const {
    const int width = m_overlay ? gtk_widget_get_allocated_width(m_overlay) : 0;
    return width > 1 ? width : m_glHost->Width();
}

double ViewController::contentHeight() const {
    const int height = m_overlay ? gtk_widget_get_allocated_height(m_overlay) : 0;
    return height > 1 ? height : m_glHost->Height();
}

void ViewController::setImageWebViewFrame(double width, double height) {
    m_imageWebViewFrame = picture_area::ImagePageFrame(width, height);
    m_ImageWebViewRightLatout = m_imageWebViewFrame.size.width;
    // The page fills the overlay's height; its width is the constraint's.
    gtk_widget_set_size_request(m_imageWebView->Widget(), static_cast<int>(m_ImageWebViewRightLatout), -1);
    // Asked for explicitly because an unchanged width request causes no new layout, although the
    // frame may have a new height. The layout then runs OnChildPosition, which reads the frame
    // stored above.
    gtk_widget_queue_resize(m_overlay);
}

void ViewController::ImageAction(const std::string& path) {
    initimage(path);
}

// Opens a picture for editing. The views are created on the first opening and again after
// CloseImagesAction has dropped them; opening another picture without closing reuses them. The
// steps depend on each other: page frame, background frame, picture, then the canvas, which needs
// the picture's size and bounds.
void ViewController::initimage(const std::string& path) {
    if (!m_myimageView) m_myimageView = std::make_unique<GtkHRImageView>();
    if (!m_showImageView) m_showImageView = std::make_unique<TRColorView>();
    if (!m_Bg_imageView) {
        m_Bg_imageView = std::make_unique<GtkHGDrawBGView>();
        // The callback belongs to the background view it reads, so that view exists whenever the
        // callback runs.
        m_Bg_imageView->onTracking = [this] {
            m_canvas.setMouseMoveDrawView(m_Bg_imageView->model.mouseMoveDrawView);
        };
        // Above the editor page, which lies above the main page and the 3D view.
        gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_Bg_imageView->Widget());
    }

    const double W = contentWidth(), H = contentHeight();
    setImageWebViewFrame(W, H);
    const CGRect background =
        picture_area::BackgroundFrame(m_imageWebViewFrame, picture_area::kOpenHeightFactor);
    m_imagefram_Background = background;

    m_myimageView->setImage(path);
    m_myimageView->setFrame(background, H);
    m_myimageView->setAlphaValue(1);
    gtk_widget_set_opacity(m_imageWebView->Widget(), 1);

    std::string theme;
    // A setting that is empty or cannot be read falls back to "color-default", so the script call
    // below has a theme name.
    if (ReadConfigValue("Global", "Color", theme) != 0 || theme.empty()) theme = "color-default";
    RunJSFunc(2, std::string("Color.change"), theme);

    // The picture view was first given the background's frame in window coordinates, and the
    // background takes it over here. Only then is the picture view moved to the origin, because
    // its frame counts from the background once it is a child. In the other order the background
    // would land at 0, 0.
    m_Bg_imageView->setFrame(m_myimageView->frame());
    m_initImageSize = m_myimageView->imageSize();
    m_myimageView->setFrame({{0, 0}, background.size}, background.size.height);
    // A GTK widget can have one parent, and on a reopening without a close it is still in place.
    if (gtk_widget_get_parent(m_myimageView->Widget()) == nullptr) m_Bg_imageView->addSubview(*m_myimageView);
    m_Bg_imageView->setAlphaValue(1);
    gtk_widget_show(m_Bg_imageView->Widget());

    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName("addImageYES", {}, {{"isAddImage", "YES"}});
    platform::UserDefaults::SetBool("isAddImage", true);
    platform::UserDefaults::Synchronize();
    // One subscription does what one per opening would: the handler sets absolute frames.
    if (!m_sizeChangeSubscribed) {
        // The flag is not reset on closing, as the subscription itself outlives the picture views.
        m_sizeChangeSubscribed = true;
        center.addObserver(this, "sizeChange",
                           [this](const std::string&, const platform::NotificationInfo& info) {
                               // A missing or unreadable number counts as 0. atof follows the
                               // numeric locale, which start-up sets to "C", so a decimal point is
                               // read whatever the user's language.
                               const auto w = info.find("width");
                               const auto h = info.find("height");
                               sizeChange(w == info.end() ? 0 : std::atof(w->second.c_str()),
                                          h == info.end() ? 0 : std::atof(h->second.c_str()));
                           });
    }

    // The draw view lies exactly over the fitted picture.
    m_canvas.open(changLocalTranMouseViewWithMyImageViewFrame(m_myimageView->bounds()));
    std::vector<StrokeOverlayView*> overlays;
    // The tracker and the cut view are optional, and only those that exist become overlays.
    if (CGTrackMouse* tracker = MACGlobe::sharedMACGlobeManager().trackMouse()) overlays.push_back(tracker);
    if (m_cutView) overlays.push_back(m_cutView);
    m_canvas.setOverlayViews(overlays);
    // Must come before layoutPicture, which reads the picture's frame back from the canvas.
    m_canvas.setFrames({m_imageWebViewFrame.size, m_Bg_imageView->frame(), m_myimageView->frame(),
                        m_initImageSize, m_initImageSize});
    layoutPicture();
}

// Applies the canvas's frames to the widgets. It runs at the end of an opening and whenever the
// canvas reports a change, and it does nothing while no picture is open.
void ViewController::layoutPicture() {
    if (!m_myimageView || !m_Bg_imageView) return;
    const PictureCanvas::Frames frames = m_canvas.frames();
    m_myimageView->setFrame(frames.imageViewFrame, m_Bg_imageView->frame().size.height);
    m_canvas.setFrames(frames);
    std::vector<GtkWidget*> areas = m_canvas.overlayAreas();
    // The canvas's own area goes in front of the list, so it is added to the picture view before
    // the overlay areas.
    if (m_canvas.area()) areas.insert(areas.begin(), m_canvas.area());
    for (GtkWidget* area : areas) {
        // An area already inside the picture view is moved, and a new one is added. All of them
        // share the canvas's frame, which keeps the strokes of the overlays aligned with the
        // drawing.
        if (gtk_widget_get_parent(area) == m_myimageView->Widget())
            m_myimageView->moveSubview(area, m_canvas.frame());
        else
            m_myimageView->addSubview(area, m_canvas.frame());
        gtk_widget_set_visible(area, !m_canvas.hidden());
        gtk_widget_queue_draw(area);
    }
}

// Without a picture view the picture counts as having size zero.
CGRect ViewController::changLocalTranMouseViewWithMyImageViewFrame(const CGRect& frame) const {
    return picture_area::AspectFit(frame, m_myimageView ? m_myimageView->imageSize() : CGSize{});
}

// The page frame comes first because the background's frame is derived from it. The subscription
// stays after a picture is closed, so a missing background is a normal case here: only the page is
// resized then.
void ViewController::sizeChange(double width, double height) {
    setImageWebViewFrame(width, height);
    if (!m_Bg_imageView) return;
    m_Bg_imageView->setFrame(
        picture_area::BackgroundFrame(m_imageWebViewFrame, picture_area::kOpenHeightFactor));
    // The frames are read, changed in two fields and written back, so the picture's own frame and
    // sizes in the canvas are kept.
    PictureCanvas::Frames frames = m_canvas.frames();
    frames.imageWebViewSize = m_imageWebViewFrame.size;
    frames.bgImageViewFrame = m_Bg_imageView->frame();
    m_canvas.setFrames(frames);
}

// Swaps the picture in the open editor. The background is recalculated with a different height
// factor from the one used on opening, while the editor page keeps its frame. Without an open
// picture the request is dropped.
void ViewController::ChangeImagesAction(const std::string& path) {
    if (!m_myimageView || !m_Bg_imageView) return;
    m_myimageView->setImage(path);
    m_Bg_imageView->setFrame(
        picture_area::BackgroundFrame(m_imageWebViewFrame, picture_area::kChangeHeightFactor));
    PictureCanvas::Frames frames = m_canvas.frames();
    frames.bgImageViewFrame = m_Bg_imageView->frame();
    m_canvas.setFrames(frames);
}

// Takes the editor apart from the inside out: the areas leave the picture view, the picture view
// leaves the background, and then the views are released. Afterwards layoutPicture and
// ChangeImagesAction return early, until initimage builds the views again.
void ViewController::CloseImagesAction() {
    if (m_myimageView) {
        m_myimageView->setAlphaValue(0);
        m_myimageView->setFrame({}, 0);
    }
    if (m_Bg_imageView) {
        m_Bg_imageView->setAlphaValue(0);
        m_Bg_imageView->setFrame({});
    }
    // The draw view and the overlays stay for the next opening; only their areas leave.
    std::vector<GtkWidget*> areas = m_canvas.overlayAreas();
    if (m_canvas.area()) areas.push_back(m_canvas.area());
    // Taken out before the picture view is released, because a GTK container destroys the children
    // it still holds.
    if (m_myimageView)
        for (GtkWidget* area : areas) m_myimageView->removeSubview(area);
    if (m_myimageView && m_Bg_imageView) m_Bg_imageView->removeSubview(*m_myimageView);
    if (m_myimageView) m_myimageView->setImage({});
    m_myimageView.reset();
    m_showImageView.reset();
    m_Bg_imageView.reset();
    // The page whose handler served the editor's picture commands: the editor page.
    gtk_widget_hide(m_imageWebView->Widget());
}

// The colour view exists only while a picture is open; at other times the theme is ignored here
// and nothing is kept for later.
void ViewController::Async_changColor(const std::string& theme) {
    if (!m_showImageView) return;
    const RGBAColor c = picture_area::ThemeColour(theme);
    m_showImageView->m_background = ViewColour{c.red, c.green, c.blue, c.alpha};
}

void ViewController::receivedNotif() {
    // The 3D view fills the content view already; it only needs to be laid out again.
    gtk_widget_queue_resize(m_glHost->Widget());
}

void windowDidLoad(GtkWidget* window) {
    gtk_window_set_title(GTK_WINDOW(window), kMainWindowTitle);
    // The package's icon also where no desktop entry names it (a program run from its folder).
    const std::string icon = platform::ResourceFolder() + "/zqstudio.svg";
    // If the file cannot be loaded, the icon is looked up by name in the icon theme.
    if (!gtk_window_set_icon_from_file(GTK_WINDOW(window), icon.c_str(), nullptr))
        gtk_window_set_icon_name(GTK_WINDOW(window), "zqstudio");
    // gtk_window_get_icon returns an icon set as a picture and not one set by name, so the
    // fallback is reported as missing.
    window_test::Report(gtk_window_get_icon(GTK_WINDOW(window)) ? "window icon" : "window icon missing");
}

// Borrowed, not owned: the window's constructor sets it and its destructor clears it. The cursor
// callbacks test it, as they may be called while there is no window.
GtkWidget* MainContentView = nullptr;

GtkMainWindow::GtkMainWindow(ViewController& controller) : m_controller(controller) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // This reference keeps m_window a valid object until the destructor releases it, even if GTK
    // destroys the window earlier.
    g_object_ref_sink(m_window);
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(m_window), controller.view());
    MainContentView = controller.view();
    windowDidLoad(m_window);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
    // After the focused page had its turn: only keys that nothing took reach the window.
    g_signal_connect_after(m_window, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(OnWindowState), this);
    // This replaces GTK's own event handler for the whole process, so OnEvent has to pass each
    // event on to gtk_main_do_event or no widget would receive input.
    gdk_event_handler_set(OnEvent, this, nullptr);

    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some displays name no primary monitor; the first one is used then. With none at all, the
    // size rules below receive a null screen.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    WindowRect screen;
    double minWidth = 0, minHeight = 0;
    if (monitor) {
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        screen = {double(area.x), double(area.y), double(area.width), double(area.height)};
    }
    MainWindow::minSize(monitor ? &screen : nullptr, minWidth, minHeight);
    // Under a small screen the window still fits.
    const WindowSize smallest{std::min(static_cast<int>(minWidth), 960), std::min(static_cast<int>(minHeight), 600)};
    gtk_widget_set_size_request(m_window, smallest.width, smallest.height);
    // The size of the last close, within the screen's usable area (without the panels).
    WindowRect usable;
    if (monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        usable = {double(area.x), double(area.y), double(area.width), double(area.height)};
    }
    // Replaces the default of 1280 by 800 when a size was kept. It has to happen before the window
    // is first shown, since the default size counts only then.
    if (const auto kept = MainWindow::KeptSize(monitor ? &usable : nullptr, smallest))
        gtk_window_set_default_size(GTK_WINDOW(m_window), kept->width, kept->height);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(OnConfigure), this);
    platform::SetContentViewCursorHandler([](platform::CursorKind kind) {
        GdkWindow* window = MainContentView ? gtk_widget_get_window(MainContentView) : nullptr;
        // Before the content view is realized there is no GdkWindow, and the request is dropped.
        if (!window) return;
        // Kinds other than the arrow show the "not-allowed" cursor.
        GdkCursor* cursor = gdk_cursor_new_from_name(
            gdk_window_get_display(window), kind == platform::CursorKind::kArrow ? "default" : "not-allowed");
        gdk_window_set_cursor(window, cursor);
        if (cursor) g_object_unref(cursor);
    });
    // The view's drag cursors: the package's pictures, hot spot in the middle.
    SceneCursors::SetSink([](const std::string& name) {
        GdkWindow* window = MainContentView ? gtk_widget_get_window(MainContentView) : nullptr;
        if (!window) return;
        GdkDisplay* display = gdk_window_get_display(window);
        GdkCursor* cursor = nullptr;
        if (name != "arrow") {
            const std::string path = platform::ResourceFolder() + "/" + name + ".svg";
            // The picture is fitted into 32 by 32 with its proportions kept, so the hot spot comes
            // from the real size: a 32 by 20 result has it at 16, 10.
            if (GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size(path.c_str(), 32, 32, nullptr)) {
                cursor = gdk_cursor_new_from_pixbuf(display, picture, gdk_pixbuf_get_width(picture) / 2,
                                                    gdk_pixbuf_get_height(picture) / 2);
                // Which picture the window shows, for the window tests.
                if (cursor)
                    g_object_set_data_full(G_OBJECT(cursor), "zq-picture", g_strdup(name.c_str()), g_free);
                g_object_unref(picture);
            }
        }
        // Reached for "arrow", for a picture that cannot be loaded and for a cursor that could not
        // be made, so a drag cursor does not linger.
        if (!cursor) cursor = gdk_cursor_new_from_name(display, "default");
        gdk_window_set_cursor(window, cursor);
        if (cursor) g_object_unref(cursor);
        window_test::Report("cursor " + name);
    });
}

GtkMainWindow::~GtkMainWindow() {
    // GTK's plain dispatch is restored first, so that no later event is sent to this object.
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    platform::SetContentViewCursorHandler(nullptr);
    SceneCursors::SetSink(nullptr);
    MainContentView = nullptr;
    // Finds the handlers by their user data, so a signal connected with other data would not be
    // removed here.
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_object_unref(m_window);
}

// Goes through the delete-event like a click on the close button, so a stop signal also saves the
// size and ends the program in OnDelete.
void GtkMainWindow::RequestClose() {
    gtk_window_close(GTK_WINDOW(m_window));
}

gboolean GtkMainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    // A full-screen or maximized window keeps the size it had before.
    GdkWindow* window = gtk_widget_get_window(self->m_window);
    // A window not yet realized has no state and counts as a normal one.
    const GdkWindowState state = window ? gdk_window_get_state(window) : GdkWindowState(0);
    if ((state & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED)) == 0) {
        WindowSize size;
        gtk_window_get_size(GTK_WINDOW(self->m_window), &size.width, &size.height);
        MainWindow::KeepSize(size);
    }
    gtk_widget_hide(self->m_window);
    self->m_state.close();
    if (self->onClosed) self->onClosed();
    // TRUE stops GTK from destroying the window. It is only hidden, and the end of the program
    // comes from onClosed.
    return TRUE;
}

gboolean GtkMainWindow::OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
    // The size the window tests wait for (the X server's, which the window follows).
    if (window_test::Active() && event->send_event == 0 && gtk_widget_get_mapped(widget))
        window_test::Report("window size " + std::to_string(event->width) + " " + std::to_string(event->height));
    // FALSE lets GTK carry on with its own handling of the new size.
    return FALSE;
}

// Keys without a character, such as Shift, convert to 0 and are skipped. The Up key would be among
// them, so it is given its own code by hand.
gboolean GtkMainWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    // Keys typed into the pages reach the 3D view through the pages; this only logs.
    const guint32 c =
        event->keyval == GDK_KEY_Up ? kUpArrowFunctionKey : gdk_keyval_to_unicode(event->keyval);
    if (c != 0) static_cast<GtkMainWindow*>(data)->m_state.keyDown(std::u32string(1, c));
    return FALSE;
}

gboolean GtkMainWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    self->m_state.constrainFrameRect();
    const bool fullScreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // This event also arrives for changes such as focus or maximizing, so the last full-screen
    // state is compared and the toggle runs once per real change.
    if (fullScreen != self->m_fullScreen) {
        self->m_fullScreen = fullScreen;
        self->m_state.toggleFullScreen();
    }
    return FALSE;
}

// The widgets handle the event first, and the 3D view sees it afterwards whether or not a widget
// used it.
void GtkMainWindow::OnEvent(GdkEvent* event, gpointer data) {
    gtk_main_do_event(event);
    static_cast<GtkMainWindow*>(data)->sendEvent(event);
}

// Turns a GDK event into a mouse event of the 3D view. Events of other top-level windows, events
// without a position and positions outside this window are dropped on the way; the add-image state
// is refreshed before these tests.
void GtkMainWindow::sendEvent(GdkEvent* event) {
    m_state.RefreshAddImage();
    GLView* view = m_controller.glView();
    GdkWindow* own = gtk_widget_get_window(m_window);
    // Dialogs and the update prompt are top-level windows of their own, and their events also pass
    // through the process-wide handler.
    if (!view || !own || !event->any.window || gdk_window_get_toplevel(event->any.window) != own) return;
    double rootX = 0, rootY = 0;
    // Key and focus events, for example, carry no coordinates and end here.
    if (!gdk_event_get_root_coords(event, &rootX, &rootY)) return;
    int ox = 0, oy = 0;
    gdk_window_get_origin(own, &ox, &oy);
    const WindowRect frame{double(ox), double(oy), double(gdk_window_get_width(own)),
                           double(gdk_window_get_height(own))};
    if (!MainWindow::IsInsideFrame(frame, rootX, rootY)) return;

    int ax = 0, ay = 0;
    // The position goes from the screen to the window to the 3D host: a pointer at 500 in a window
    // that starts at 200 is at 300 in the window, and the host's own offset is taken off after
    // that.
    gtk_widget_translate_coordinates(m_window, m_controller.glHost()->Widget(), static_cast<int>(rootX - ox),
                                     static_cast<int>(rootY - oy), &ax, &ay);
    ViewMouseEvent mouse;
    mouse.x = ax;
    // The view counts y from the bottom: 150 from the top of a view 600 high becomes 450.
    mouse.y = view->Host()->Height() - ay;
    GdkModifierType state = GdkModifierType(0);
    gdk_event_get_state(event, &state);
    // The Control key plays the part of the command key.
    mouse.command = (state & GDK_CONTROL_MASK) != 0;
    using Type = ViewMouseEvent::Type;
    switch (event->type) {
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
            // GDK sends a normal press before the double one, so a double click arrives as down 1,
            // up 1, down 1, down 2, up 2. The flag carries the count over to the release, which
            // has none of its own.
            m_lastPressDouble = event->type == GDK_2BUTTON_PRESS;
            mouse.clickCount = m_lastPressDouble ? 2 : 1;
            mouse.type = event->button.button == 1   ? Type::kLeftDown
                         : event->button.button == 3 ? Type::kRightDown
                                                     : Type::kOtherDown;
            break;
        case GDK_BUTTON_RELEASE:
            mouse.clickCount = m_lastPressDouble ? 2 : 1;
            if (event->button.button == 3) {
                // The right release goes to the view itself when it lands there.
                if (mouse.x >= 0 && mouse.y >= 0 && mouse.x < view->Host()->Width() &&
                    mouse.y < view->Host()->Height())
                    view->rightMouseUp(mouse.x, mouse.y);
                // Left in both cases, so mouseAction does not receive right releases.
                return;
            }
            mouse.type = event->button.button == 1 ? Type::kLeftUp : Type::kOtherUp;
            break;
        case GDK_MOTION_NOTIFY:
            // With several buttons held, the left one wins, then the right, then the middle.
            mouse.type = (state & GDK_BUTTON1_MASK)   ? Type::kLeftDragged
                         : (state & GDK_BUTTON3_MASK) ? Type::kRightDragged
                         : (state & GDK_BUTTON2_MASK) ? Type::kOtherDragged
                                                      : Type::kMouseMoved;
            break;
        case GDK_SCROLL: {
            mouse.type = Type::kScrollWheel;
            double dx = 0, dy = 0;
            // Wheel steps give 1 or -1. Smooth scrolling reports downward movement as positive, so
            // its sign is turned: 0.5 down becomes -0.5. A sideways step sets no deltaY but is
            // still passed on.
            if (event->scroll.direction == GDK_SCROLL_UP)
                mouse.deltaY = 1;
            else if (event->scroll.direction == GDK_SCROLL_DOWN)
                mouse.deltaY = -1;
            else if (gdk_event_get_scroll_deltas(event, &dx, &dy))
                mouse.deltaY = static_cast<float>(-dy);
            break;
        }
        // Other events with a position end here, such as entering, leaving and the extra event of
        // a triple click.
        default:
            return;
    }
    view->mouseAction(mouse, m_state.isAddImage);
}
