#include "shell/gtk/app_window.h"

#include "common/log.h"
#include "platform/cursor.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "shell/gtk/context_menu_gtk.h"
#include "shell/gtk/window_test_hook.h"
#include "shell/page_bridge.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"

ViewController::ViewController() : m_token(MakeBridgeToken()) {}

ViewController::~ViewController() {
    // Late redraw requests of workers find no view rather than a view without its host.
    GLSence::instance()->SetView(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::SetMainPageView(nullptr);
    platform::SetImageEditorPageView(nullptr);
    SetContextMenuPresenter(nullptr);
}

bool ViewController::viewDidLoad(std::string* error) {
    WriteLog(RegisterPageScheme() ? L"URLProtocol registration successful."
                                  : L"URLProtocol registration failed.");
    platform::UserDefaults::SetBool("isAddImage", false);
    platform::UserDefaults::Synchronize();

    m_glHost = GtkGLViewHost::Create(error);
    if (!m_glHost) return false;
    m_glView = std::make_shared<GLView>(m_glHost.get());
    m_glHost->SetView(m_glView);
    m_mainWebView = std::make_unique<PageWebView>(BridgePage::kMain, m_token);
    m_imageWebView = std::make_unique<PageWebView>(BridgePage::kImageEditor, m_token);

    // The 3D view is the bottom view; the pages lie above it in this order.
    m_overlay = gtk_overlay_new();
    g_object_ref_sink(m_overlay);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_glHost->Widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_mainWebView->Widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_imageWebView->Widget());
    gtk_widget_set_halign(m_imageWebView->Widget(), GTK_ALIGN_START);
    gtk_widget_set_no_show_all(m_imageWebView->Widget(), TRUE);

    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "addImage", [this](const std::string&, const platform::NotificationInfo& info) {
        const auto path = info.find("path");
        ImageAction(path == info.end() ? std::string() : path->second);
    });
    center.addObserver(this, "CloseImages", [this](const std::string&, const platform::NotificationInfo&) {
        CloseImagesAction();
    });
    center.addObserver(this, "sizeChange",
                       [this](const std::string&, const platform::NotificationInfo& info) {
                           const auto w = info.find("width");
                           const auto h = info.find("height");
                           if (w != info.end() && h != info.end())
                               sizeChange(std::atof(w->second.c_str()), std::atof(h->second.c_str()));
                       });

    platform::SetMainPageView(m_mainWebView.get());
    platform::SetImageEditorPageView(m_imageWebView.get());
    GLSence::instance()->SetView(m_glView);
    SetContextMenuPresenter(std::make_shared<GtkContextMenuPresenter>(m_glHost->Widget()));

    m_setWebViewController =
        std::make_unique<HRSetWebViewController>(m_mainWebView.get(), [this] { return glView(); });
    m_imageWebViewController = std::make_unique<HRImageWebViewController>(m_imageWebView.get());
    m_mainWebView->onRefusal = [](BridgeRefusal why) {
        window_test::Report(std::string("refused ") + BridgeRefusalText(why));
    };
    m_imageWebView->onRefusal = m_mainWebView->onRefusal;
    m_setWebViewController->awakeFromNib();
    m_imageWebViewController->awakeFromNib();
    return true;
}

void ViewController::ImageAction(const std::string&) {
    // The picture area itself belongs to the image editor; the page shows over the left half.
    GtkWidget* page = m_imageWebView->Widget();
    gtk_widget_set_size_request(page, m_glHost->Width() / 2, -1);
    gtk_widget_show(page);
    platform::UserDefaults::SetBool("isAddImage", true);
    platform::UserDefaults::Synchronize();
    m_imageWebView->EvaluateScript("Image.init();");
    platform::NotificationCenter::defaultCenter().postNotificationName("addImageYES", {},
                                                                       {{"isAddImage", "YES"}});
}

void ViewController::CloseImagesAction() {
    gtk_widget_hide(m_imageWebView->Widget());
}

void ViewController::sizeChange(double width, double) {
    if (gtk_widget_get_visible(m_imageWebView->Widget()))
        gtk_widget_set_size_request(m_imageWebView->Widget(), static_cast<int>(width * 0.5), -1);
}

void windowDidLoad(GtkWidget* window) {
    gtk_window_set_title(GTK_WINDOW(window), kMainWindowTitle);
}

GtkMainWindow::GtkMainWindow(ViewController& controller) : m_controller(controller) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(m_window);
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(m_window), controller.view());
    windowDidLoad(m_window);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
    // After the focused page had its turn: only keys that nothing took reach the window.
    g_signal_connect_after(m_window, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(OnWindowState), this);
    gdk_event_handler_set(OnEvent, this, nullptr);

    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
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
    gtk_widget_set_size_request(m_window, std::min(static_cast<int>(minWidth), 960),
                                std::min(static_cast<int>(minHeight), 600));
    platform::SetContentViewCursorHandler([this](platform::CursorKind kind) {
        GdkWindow* window = gtk_widget_get_window(m_window);
        if (!window) return;
        GdkCursor* cursor = gdk_cursor_new_from_name(
            gdk_window_get_display(window), kind == platform::CursorKind::kArrow ? "default" : "not-allowed");
        gdk_window_set_cursor(window, cursor);
        if (cursor) g_object_unref(cursor);
    });
}

GtkMainWindow::~GtkMainWindow() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    platform::SetContentViewCursorHandler(nullptr);
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_object_unref(m_window);
}

void GtkMainWindow::RequestClose() {
    gtk_window_close(GTK_WINDOW(m_window));
}

gboolean GtkMainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    gtk_widget_hide(self->m_window);
    self->m_state.close();
    if (self->onClosed) self->onClosed();
    return TRUE;
}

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
    if (fullScreen != self->m_fullScreen) {
        self->m_fullScreen = fullScreen;
        self->m_state.toggleFullScreen();
    }
    return FALSE;
}

void GtkMainWindow::OnEvent(GdkEvent* event, gpointer data) {
    gtk_main_do_event(event);
    static_cast<GtkMainWindow*>(data)->sendEvent(event);
}

void GtkMainWindow::sendEvent(GdkEvent* event) {
    m_state.RefreshAddImage();
    GLView* view = m_controller.glView();
    GdkWindow* own = gtk_widget_get_window(m_window);
    if (!view || !own || !event->any.window || gdk_window_get_toplevel(event->any.window) != own) return;
    double rootX = 0, rootY = 0;
    if (!gdk_event_get_root_coords(event, &rootX, &rootY)) return;
    int ox = 0, oy = 0;
    gdk_window_get_origin(own, &ox, &oy);
    const WindowRect frame{double(ox), double(oy), double(gdk_window_get_width(own)),
                           double(gdk_window_get_height(own))};
    if (!MainWindow::IsInsideFrame(frame, rootX, rootY)) return;

    int ax = 0, ay = 0;
    gtk_widget_translate_coordinates(m_window, m_controller.glHost()->Widget(), static_cast<int>(rootX - ox),
                                     static_cast<int>(rootY - oy), &ax, &ay);
    ViewMouseEvent mouse;
    mouse.x = ax;
    mouse.y = view->Host()->Height() - ay;
    GdkModifierType state = GdkModifierType(0);
    gdk_event_get_state(event, &state);
    mouse.command = (state & GDK_CONTROL_MASK) != 0;
    using Type = ViewMouseEvent::Type;
    switch (event->type) {
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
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
                return;
            }
            mouse.type = event->button.button == 1 ? Type::kLeftUp : Type::kOtherUp;
            break;
        case GDK_MOTION_NOTIFY:
            mouse.type = (state & GDK_BUTTON1_MASK)   ? Type::kLeftDragged
                         : (state & GDK_BUTTON3_MASK) ? Type::kRightDragged
                         : (state & GDK_BUTTON2_MASK) ? Type::kOtherDragged
                                                      : Type::kMouseMoved;
            break;
        case GDK_SCROLL: {
            mouse.type = Type::kScrollWheel;
            double dx = 0, dy = 0;
            if (event->scroll.direction == GDK_SCROLL_UP)
                mouse.deltaY = 1;
            else if (event->scroll.direction == GDK_SCROLL_DOWN)
                mouse.deltaY = -1;
            else if (gdk_event_get_scroll_deltas(event, &dx, &dy))
                mouse.deltaY = static_cast<float>(-dy);
            break;
        }
        default:
            return;
    }
    view->mouseAction(mouse, m_state.isAddImage);
}
