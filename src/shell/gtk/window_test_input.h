#pragma once
// Window tests only: pointer and key events into the pages and the 3D view, as a person's
// would arrive from the X server. A page asks with its title
//   "input:<seq> click <x> <y> [ctrl|shift|...]"  a first-button click at the page's (x, y)
//   "input:<seq> model <n> [mods]"                at the middle of the scene's n-th model
//   "input:<seq> beside [mods]"                   on the plate 15 mm left of every model
//   "input:<seq> scene <x> <y> <z> [mods]"        at where the scene point is drawn
//   "input:<seq> key <combo>"                     e.g. "ctrl+shift+z", "Delete", "Return"
//   "input:<seq> text <percent-encoded text>"     each character typed as its key
// and once GTK has handled the events the page's zqTestInput(seq, result) is called with "ok"
// or what stopped it.

#include <string>

class GtkGLViewHost;

namespace window_test {

// `page` 1 is the main page, 2 the image editor's; false when the title is no input request.
bool OnInputTitle(const std::string& title, int page, GtkGLViewHost* host);

}  // namespace window_test
