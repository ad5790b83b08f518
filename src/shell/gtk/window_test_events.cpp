/*
 * Fills in pointer events by hand and puts them on GDK's event queue, where the main loop later
 * dispatches them like real ones.
 */
#include "shell/gtk/window_test_events.h"

namespace window_test {

GdkEvent* NewPointerEvent(GdkWindow* window, GdkEventType type, double x, double y, double rootX, double rootY,
                          GdkModifierType state) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
        // The event holds a reference to its window, which gdk_event_free drops again, so one is
        // taken here.
        event->motion.window = GDK_WINDOW(g_object_ref(window));
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = x;
        event->motion.y = y;
        event->motion.x_root = rootX;
        event->motion.y_root = rootY;
        event->motion.state = state;
    } else {
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.time = GDK_CURRENT_TIME;
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        event->button.x_root = rootX;
        event->button.y_root = rootY;
        event->button.state = state;
    }
    // GTK looks up an event's device while dispatching it, and gdk_event_new sets none.
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    return event;
}

void PutPointerEvent(GdkWindow* window, GdkEventType type, double x, double y, double rootX, double rootY,
                     GdkModifierType state) {
    GdkEvent* event = NewPointerEvent(window, type, x, y, rootX, rootY, state);
    // GDK queues a copy, so this one still has to be freed here.
    gdk_event_put(event);
    gdk_event_free(event);
}

}  // namespace window_test
