#pragma once
// Window tests only (nothing acts without a report file): the image editor's draw view
// worked through its own GTK area, as the pointer and the keyboard would, from the editor
// page's title.
//   "canvas:stroke <x0> <y0> <x1> <y1>"  press at the first point, drag in steps to the second
//                          and release (fractions of the draw view's area, from its top left);
//                          reports "canvas stroke pens <n> cuts <m>" once it was handled
//   "canvas:text <x> <y> <text>"  a click at the point, then the text typed key by key;
//                          reports "canvas text entry <the entry's text>" ("canvas text none"
//                          when no entry opened)
//   "editor-shot:<name>"   once the window has painted again, saves the screen beside the
//                          screenshot as ".<name>.png" and reports "editor-shot <name>
//                          <ok|failed> <x> <y> <width> <height> window <x> <y> <width>
//                          <height>": the draw view's area in screen pixels, shown or hidden
//                          (zero while there is none), then the window's
//   "editor-layout"        once the window has painted again, reports "editor-layout page
//                          <x> <y> <w> <h> frame <x> <y> <w> <h> shown <x> <y> <w> <h>" in the
//                          window's pixels from its top left: the editor page's view, the
//                          picture background view as laid out, and the part of the picture
//                          view that the window shows (empty without a picture)
//   "window-size:<w> <h>"  resizes the main window; reports "window-size <w> <h>" once its
//                          content is laid out and painted at that size
// The pointer and key requests wait until the window has painted with the draw view's area
// laid out at the canvas's size, as a user would see it before drawing. A canvas request
// while the draw view is hidden or missing reports "canvas none". Each report line is also
// handed to the editor page's window.zqTestCanvas(line).

#include <gtk/gtk.h>

#include <functional>
#include <string>

class PictureCanvas;

namespace window_test {

void SetCanvasForTests(PictureCanvas* canvas);
// The editor's widgets as the window holds them now (null where there is none).
struct EditorWidgets {
    GtkWidget* page = nullptr;
    GtkWidget* frame = nullptr;
    GtkWidget* picture = nullptr;
};
void SetEditorWidgetsForTests(std::function<EditorWidgets()> widgets);
// Runs `work` on the main thread once the window has laid itself out and painted once more
// (at once without a frame clock), with the X server through the frame's requests.
void WhenWindowPainted(void* toplevel, std::function<void()> work);
// True when the title was this hook's.
bool OnCanvasTitle(const std::string& title, void* toplevel);

}  // namespace window_test
