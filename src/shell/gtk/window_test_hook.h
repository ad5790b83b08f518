#pragma once
// What the window tests use to drive the real program; nothing of it acts unless the
// environment names a report file.
//   ZQSTUDIO_TEST_REPORT      file that gets one line per event: "title <page title>",
//                             "external <url>" (the desktop opener is replaced by this
//                             line), "refused <reason>", "screenshot ...", "shutdown ..."
//   ZQSTUDIO_TEST_SCREENSHOT  PNG written from the X server's root window once the main
//                             page's title is "shot" (or starts with "shot:") and a model
//                             has been drawn ("shot:empty": once a frame has been drawn);
//                             "shot:<tag>" also keeps it beside as ".<tag>.png" and ends
//                             its report line with the tag
//   ZQSTUDIO_TEST_PAGE_SCRIPT script file run in the main page after its own scripts (the
//                             test drives the page from its side; never part of the package)
//   ZQSTUDIO_TEST_EDITOR_SCRIPT the same for the image-editor page
//   ZQSTUDIO_TEST_OPEN_PANEL  answers of the open panel, one path a line, in order; a panel
//                             asked for after the last is cancelled
//   ZQSTUDIO_TEST_SAVE_PANEL  answers of the save panel, the same way
//   ZQSTUDIO_TEST_DIALOGS     set: alerts are answered with their last button at once and
//                             reported as "alert <message>|<informative>"; "first": with
//                             their first button (YES of a question)
//   ZQSTUDIO_TEST_LAN_PORT    the printers' discovery port; the program then sees one
//                             network card 127.0.0.1/8 and sends discovery requests to the
//                             loopback broadcast address 127.255.255.255 only (what
//                             ZQSTUDIO_LOOPBACK_PRINTERS does, printer/developer_printers.h)
//   ZQSTUDIO_TEST_PICTURE     picture the image editor opens once the main page's title is
//                             "picture:open" and the editor page's "loaded"; a moment later
//                             the screen is saved beside the screenshot as ".open.png"
//                             ("picture-shot open ..."), the editor page is closed through
//                             its bridge, the screen saved as ".closed.png", and the main
//                             page's zqTestAfterClose() is called
//   ZQSTUDIO_TEST_CA_FILE     CA certificates trusted instead of the system's roots (a test's
//                             own loopback servers); verification itself stays on
//   ZQSTUDIO_TEST_RESOLVE     "host:port:address" entries, comma-separated, that send a test
//                             host name to a loopback address
//   ZQSTUDIO_TEST_USB_SOCKET  Unix socket of a test's USB bus server: the program's USB bus
//                             is then the one served there (an emulated printer), as with
//                             ZQSTUDIO_USB_SOCKET
// Page titles "probe:<tag>" (of either page) report "scene <tag> models <n> preview-first <k>
// preview-last <m> box <x0> <y0> <z0> <x1> <y1> <z1>" of the program's scene.

#include <string>

class GtkGLViewHost;

namespace window_test {

bool Active();
// Installs the recording opener.
void Install();
void Report(const std::string& line);
// The script to run in the main page, empty when none.
std::string MainPageScript();
// The script to run in the image-editor page, empty when none.
std::string EditorPageScript();
// The main page's title changed.
void OnMainPageTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);
// The image-editor page's title changed ("image-title <title>"); it also works the draw
// view (window_test_canvas.h).
void OnImagePageTitle(const std::string& title, GtkGLViewHost* host, void* toplevel);

}  // namespace window_test
