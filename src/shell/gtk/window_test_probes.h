#pragma once
// Main page titles the window tests use to look at the 3D view from inside the program:
//   "fonts:<tag>"  reports "fonts set <n> current <default|korean|thai|none> tag <tag>": the
//                  label font set of the language and the label renderer that holds a font
//   "models:<tag>" reports "models <tag> count <n> render <mode> clip <on|off> axis <a> reversed
//                  <0|1> align <0|1>", then "model <tag> <id> kind <k> primitive <type> facets <n>
//                  size <x> <y> <z> bottom <z> selected <0|1> colour <word> text <text;font>" for every model
//   "drag:<tag>"   drags with the left button from 45 % to 60 % of the 3D view's width at 40 %
//                  of its height (events put into the window's queue as the X server gives
//                  them) and reports, with the button still down, "drag <tag> cursor <name>":
//                  the package picture of the window's cursor ("screen_rotate", ...), or
//                  "default" / "other"; then releases the button ("drag <tag> released")
//   "size:<w>x<h>" resizes the main window as a person dragging its border would (the page
//                  hears it as a resize of its own)

#include <string>

class GtkGLViewHost;

namespace window_test {

// true when the title was one of these probes.
bool HandleProbeTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);

}  // namespace window_test
