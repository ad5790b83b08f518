// Linked whole into every test, bench and fuzz program: render data deletes its GL buffers
// through the deleter the view installs, before main as the program's entry installs it.

#include "view/data_model_renderer.h"

namespace {

const bool g_installed = (InstallRenderBufferDeleter(), true);

}  // namespace
