/*
 * Turns a request in a page's title into pointer and key events on GDK's queue and tells the page
 * how it went. OnInputTitle reads the sequence number and the command, Run picks the branch and
 * queues the events through ClickAt or TypeKey, and its result goes to AnswerWhenIdle. Run returns
 * before GTK has handled the events, so "ok" means they were queued, and the answer waits in a
 * low-priority idle until they have been delivered. The sequence number travels along unchanged,
 * which lets the page match an answer to its request.
 */
#include "shell/gtk/window_test_input.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/model.h"
#include "scene/model_controller.h"
#include "shell/gtk/gl_view_widget.h"
#include "shell/gtk/page_web_views.h"
#include "shell/gtk/window_test_events.h"
#include "shell/gtk/window_test_hook.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"

namespace window_test {
namespace {

// Kept apart from the title, because the answer is sent in a later turn of the main loop.
struct Request {
    int page = 1;
    long seq = 0;
};

// The report line is written before the page is looked up, so the result is on record even when
// the page is gone.
void Answer(const Request& request, const std::string& result) {
    Report("input " + std::to_string(request.seq) + " " + result);
    platform::PageView* page = platform::GetPageView(request.page);
    if (!page) return;
    std::string quoted;
    for (char c : result) {
        // The result stands in a single-quoted script string and can repeat words of the title, so
        // quotes and backslashes are escaped: no key a'b is sent as no key a\'b.
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    // The script tests for zqTestInput first, so a page that has not defined it ignores the
    // answer.
    page->EvaluateScript("window.zqTestInput && window.zqTestInput(" + std::to_string(request.seq) + ", '" +
                         quoted + "');");
}

// Answered once GTK has handled what was queued before: idle work runs after the events.
void AnswerWhenIdle(const Request& request, const std::string& result) {
    // The idle callback owns this copy. It deletes it after answering and returns G_SOURCE_REMOVE,
    // so it runs once and frees once.
    auto* pending = new std::pair<Request, std::string>(request, result);
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
            auto* p = static_cast<std::pair<Request, std::string>*>(data);
            Answer(p->first, p->second);
            delete p;
            return G_SOURCE_REMOVE;
        },
        pending, nullptr);
}

// Null both for a page that does not exist and for one that is not an HTMLview, since a
// dynamic_cast of null gives null.
GtkWidget* PageWidget(int page) {
    auto* view = dynamic_cast<HTMLview*>(platform::GetPageView(page));
    return view ? view->Widget() : nullptr;
}

// An unknown word gives 0, which changes nothing when it is or-ed into the mask, so it is ignored
// and not reported.
GdkModifierType Modifier(const std::string& name) {
    if (name == "ctrl") return GDK_CONTROL_MASK;
    if (name == "shift") return GDK_SHIFT_MASK;
    if (name == "alt") return GDK_MOD1_MASK;
    if (name == "super") return GDK_SUPER_MASK;
    return GdkModifierType(0);
}

// A pointer move, press and release at (x, y) of the widget's own window, with `mods` held.
bool ClickAt(GtkWidget* widget, double x, double y, GdkModifierType mods) {
    // There is no GdkWindow before the widget is realized, and then nothing is queued.
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) return false;
    int ox = 0, oy = 0;
    // Events carry root coordinates as well as window ones: with the window's origin at (100, 50),
    // a click at (20, 30) has the root point (120, 80).
    gdk_window_get_origin(window, &ox, &oy);
    PutPointerEvent(window, GDK_MOTION_NOTIFY, x, y, ox + x, oy + y, mods);
    PutPointerEvent(window, GDK_BUTTON_PRESS, x, y, ox + x, oy + y, mods);
    // An event's state tells what was held just before it, so the release includes button 1 and
    // the press does not. With ctrl the press has ctrl alone, the release ctrl and button 1.
    PutPointerEvent(window, GDK_BUTTON_RELEASE, x, y, ox + x, oy + y, GdkModifierType(mods | GDK_BUTTON1_MASK));
    return true;
}

// Where the 3D view draws a scene point, in the main page's coordinates (the page covers
// the window, the view lies under it).
bool ScenePointOnPage(GtkGLViewHost* host, GtkWidget* page, const glm::vec3& point, double& x, double& y) {
    GLSence* scene = GLSence::instance();
    // A view without a size has no viewport to project into.
    if (!host || !page || scene->m_windowSize[0] <= 0 || scene->m_windowSize[1] <= 0) return false;
    const glm::mat4 view = glm::make_mat4(scene->m_viewMatrix);
    const glm::vec4 viewport(0, 0, scene->m_windowSize[0], scene->m_windowSize[1]);
    // glm::project gives x and y in viewport units counted from the bottom left, and a depth that
    // is 0 to 1 between the near and far planes.
    const glm::vec3 p = glm::project(point, view, scene->Camera()->GetSceneProjection(), viewport);
    // Only the bounds are tested, not what is drawn in front, so a point hidden behind another
    // model still counts as in sight.
    if (p.z < 0 || p.z > 1 || p.x < 0 || p.y < 0 || p.x >= viewport[2] || p.y >= viewport[3]) return false;
    int px = 0, py = 0;
    // GTK counts y from the top, so it is flipped: in a view 600 high, a projected y of 450
    // becomes 150. The result is then moved from the view's coordinates to the page's.
    if (!gtk_widget_translate_coordinates(host->Widget(), page, int(p.x), host->Height() - int(p.y), &px, &py))
        return false;
    x = px;
    y = py;
    return true;
}

// Key events each with a later time than the one before, as a keyboard's are: with every key
// at one time, a "40" typed into a busy page arrived as "4".
guint32 NextKeyTime() {
    static guint32 last = 0;
    // The clock in milliseconds, or one more than the last time if the clock has not moved on: two
    // keys within millisecond 5000 get 5000 and 5001.
    last = std::max(last + 1, guint32(g_get_monotonic_time() / 1000));
    return last;
}

void PutKey(GdkWindow* window, GdkEventType type, guint keyval, GdkModifierType mods) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = NextKeyTime();
    event->key.keyval = keyval;
    event->key.state = mods;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first key of the layout that gives this keyval supplies the keycode and group. When the
    // layout has none, both stay 0 and the event goes out with its keyval alone.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval,
                                          &keys, &count) &&
        count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    const gunichar c = gdk_keyval_to_unicode(keyval);
    // The string is the text the key would type. With Ctrl held, or for a key without a character,
    // it is empty: z carries "z", ctrl+z carries "".
    if (c != 0 && !(mods & GDK_CONTROL_MASK)) {
        char utf8[8] = {};
        const int n = g_unichar_to_utf8(c, utf8);
        // The event owns this string, and gdk_event_free releases it.
        event->key.string = g_strndup(utf8, gsize(n));
        event->key.length = n;
    } else {
        event->key.string = g_strdup("");
    }
    // GTK asks an event for its device while handling it, so the seat's keyboard is named as the
    // source.
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    // gdk_event_put queues a copy, so this event is still ours to free.
    gdk_event_put(event);
    gdk_event_free(event);
}

// The key with its modifiers pressed and released on the page's window (GTK hands it to
// the focused widget, as the X server's key would go).
bool TypeKey(GtkWidget* page, guint keyval, GdkModifierType mods) {
    // The modifiers travel only in the state of the two events; no press of the Ctrl or Shift key
    // itself is queued.
    GtkWidget* toplevel = page ? gtk_widget_get_toplevel(page) : nullptr;
    GdkWindow* window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    if (!window || keyval == 0 || keyval == GDK_KEY_VoidSymbol) return false;
    PutKey(window, GDK_KEY_PRESS, keyval, mods);
    PutKey(window, GDK_KEY_RELEASE, keyval, mods);
    return true;
}

std::string Unescape(const std::string& text) {
    // Gives null for a malformed escape, which becomes an empty string here. Spaces must come
    // encoded, as the request is read word by word: a%20b becomes "a b".
    char* plain = g_uri_unescape_string(text.c_str(), nullptr);
    std::string result = plain ? plain : "";
    g_free(plain);
    return result;
}

// Queues the events of one command and returns "ok" or the reason nothing more was done. The words
// after the command are still in the stream, and each branch takes its own arguments first.
std::string Run(const std::string& command, std::istringstream& in, int pageNumber, GtkGLViewHost* host) {
    GtkWidget* page = PageWidget(pageNumber);
    if (!page || !gtk_widget_get_realized(page)) return "no page window";
    // Reads every word left in the stream, so it may only be called once the fixed arguments have
    // been taken.
    auto modifiers = [&in] {
        GdkModifierType mods = GdkModifierType(0);
        std::string word;
        while (in >> word) mods = GdkModifierType(mods | Modifier(word));
        return mods;
    };
    if (command == "click") {
        double x = -1, y = -1;
        in >> x >> y;
        // The stream is tested as well as the values, because a failed number read stores 0:
        // "click 5 abc" would otherwise pass as the point (5, 0).
        if (!in || x < 0 || y < 0) return "no point";
        return ClickAt(page, x, y, modifiers()) ? "ok" : "no window";
    }
    if (command == "model" || command == "beside" || command == "scene") {
        // The projected point is turned into main page coordinates, so it would mean nothing on
        // the other page.
        if (pageNumber != 1) return "the 3D view lies under the main page";
        ModelController* models = ModelController::instance();
        glm::vec3 point;
        if (command == "model") {
            std::size_t index = 0;
            in >> index;
            std::vector<int> ids;
            models->GetModelIdList(ids);
            // The index counts from 0 in the order of the controller's id list; a missing or
            // unreadable number finds no model.
            Model* model = in && index < ids.size() ? models->FindModel(ids[index]) : nullptr;
            if (!model) return "no model " + std::to_string(index);
            const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
            // The centre of the box in x and y, at its top: x from 10 to 30 and a top of 12 give x
            // 20 and z 12.
            point = {float(box.m_ptMin.x + box.m_ptMax.x) / 2, float(box.m_ptMin.y + box.m_ptMax.y) / 2,
                     float(box.m_ptMax.z)};
        } else if (command == "beside") {
            // The plate 15 mm left of every model, where nothing stands.
            const CBoundBox3D box = models->GetAllModelsBoundBox();
            // With the leftmost model starting at x 40, this is x 25, at plate height z 0.
            point = {float(box.m_ptMin.x) - 15, float(box.m_ptMin.y + box.m_ptMax.y) / 2, 0};
        } else {
            in >> point.x >> point.y >> point.z;
            if (!in) return "no point";
        }
        double x = 0, y = 0;
        if (!ScenePointOnPage(host, page, point, x, y)) return "not in sight";
        return ClickAt(page, x, y, modifiers()) ? "ok" : "no window";
    }
    if (command == "key") {
        std::string combo;
        in >> combo;
        GdkModifierType mods = GdkModifierType(0);
        std::size_t start = 0;
        // Each piece before a "+" is a modifier and the last piece is the key: "ctrl+shift+z"
        // gives both masks and "z". As "+" only separates, the plus key has to be asked for by its
        // name, "plus".
        for (std::size_t plus; (plus = combo.find('+', start)) != std::string::npos; start = plus + 1)
            mods = GdkModifierType(mods | Modifier(combo.substr(start, plus - start)));
        std::string name = combo.substr(start);
        guint keyval = gdk_keyval_from_name(name.c_str());
        // Some characters are not key names themselves, such as "/", whose name is "slash"; a
        // single one is looked up by its character code instead.
        if (keyval == GDK_KEY_VoidSymbol && name.size() == 1) keyval = gdk_unicode_to_keyval(gunichar(name[0]));
        // Shift with a letter types its capital, as the keyboard does.
        if ((mods & GDK_SHIFT_MASK) && name.size() == 1) keyval = gdk_keyval_to_upper(keyval);
        return TypeKey(page, keyval, mods) ? "ok" : "no key " + name;
    }
    if (command == "text") {
        std::string encoded;
        in >> encoded;
        const std::string text = Unescape(encoded);
        // Steps by whole UTF-8 characters, not bytes, so an accented letter is typed as one key.
        for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            // Capitals come from the keyval alone, with no Shift in the state. Keys queued before
            // a failure stay queued.
            if (!TypeKey(page, gdk_unicode_to_keyval(c), GdkModifierType(0))) return "no key for text";
        }
        return "ok";
    }
    // An unknown command is answered too, so the page is not left waiting.
    return "unknown input " + command;
}

}  // namespace

// False leaves the title for other handlers; true means it was taken, even if the command failed.
bool OnInputTitle(const std::string& title, int page, GtkGLViewHost* host) {
    if (title.rfind("input:", 0) != 0 || !Active()) return false;
    std::istringstream in(title.substr(6));
    Request request;
    request.page = page;
    std::string command;
    in >> request.seq >> command;
    // Run queues its events before the idle is added, the order the answer depends on. "input:7
    // key ctrl+z" ends as zqTestInput(7, 'ok').
    AnswerWhenIdle(request, Run(command, in, page, host));
    return true;
}

}  // namespace window_test
