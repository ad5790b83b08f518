#pragma once
// Window tests only (nothing acts without a report file): a click on a side face of the
// first model, sent through the window's own event path, and what became of that face.
//   main page title "face:click"  hover, press and release over the middle of a side face
//                                 that the camera sees; reports
//                                 "face hover <triangle> normal <nx> <ny> <nz> z <z0> <z1> <z2>"
//                                 before the press and
//                                 "face after normal <nx> <ny> <nz> z <z0> <z1> <z2> lowest <z>"
//                                 once the release was handled ("face none" without a face)
//   main page title "support:click <n>"  hover, press and release over support <n> (from 1) of
//                                 the selected model's surface list where it is drawn; reports
//                                 "support-click <n> released" once the release was handled
//                                 ("support-click <n> none" when that support is not drawn)
//   main page title "supports:<tag>"  reports the selected model's supports:
//                                 "supports <tag> edit <0|1> model <id> normal <items> on <n>
//                                 shown <n> meshes <n> edge <items> on <n> model-mesh <0|1>
//                                 params <stl> <all> <surface> <layer> <angle> <area>
//                                 layers <n>" (meshes: support structures drawn; model-mesh:
//                                 the model's own mesh drawn; layers: the mesh's support
//                                 layers, -1 for a model of several meshes)

#include <string>

class GtkGLViewHost;

namespace window_test {

// True when the title was this hook's.
bool OnFaceClickTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);
bool OnSupportTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);

}  // namespace window_test
