#pragma once
// What the window tests use to drive the real program; nothing of it acts unless the
// environment names a report file.
//   ZQSTUDIO_TEST_REPORT      file that gets one line per event: "title <page title>",
//                             "external <url>" (the desktop opener is replaced by this
//                             line), "refused <reason>", "screenshot ...", "shutdown ..."
//   ZQSTUDIO_TEST_SCREENSHOT  PNG written from the X server's root window once the main
//                             page's title is "shot" and a model has been drawn
//   ZQSTUDIO_TEST_PICTURE     picture the image editor opens once the main page's title is
//                             "picture:open" and the editor page's "loaded"; a moment later
//                             the screen is saved beside the screenshot as ".open.png"
//                             ("picture-shot open ..."), the editor page is closed through
//                             its bridge, the screen saved as ".closed.png", and the main
//                             page's zqTestAfterClose() is called

#include <string>

class GtkGLViewHost;

namespace window_test {

bool Active();
// Installs the recording opener.
void Install();
void Report(const std::string& line);
// The main page's title changed.
void OnMainPageTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);
// The image-editor page's title changed ("image-title <title>").
void OnImagePageTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);

}  // namespace window_test
