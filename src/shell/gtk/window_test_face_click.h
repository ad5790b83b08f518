#pragma once
// Window tests only (nothing acts without a report file): a click on a side face of the
// first model, sent through the window's own event path, and what became of that face.
//   main page title "face:click"  hover, press and release over the middle of a side face
//                                 that the camera sees; reports
//                                 "face hover <triangle> normal <nx> <ny> <nz> z <z0> <z1> <z2>"
//                                 before the press and
//                                 "face after normal <nx> <ny> <nz> z <z0> <z1> <z2> lowest <z>"
//                                 once the release was handled ("face none" without a face)

#include <string>

class GtkGLViewHost;

namespace window_test {

// True when the title was this hook's.
bool OnFaceClickTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);

}  // namespace window_test
