/*
 * Deletes buffers through one atomic function pointer, loaded once per call so that test and call
 * use the same value.
 */
#include "model/render_buffer_release.h"

#include <atomic>

namespace {

std::atomic<RenderBufferDeleter> g_deleter{nullptr};

}  // namespace

RenderBufferDeleter SetRenderBufferDeleter(RenderBufferDeleter deleter) {
    return g_deleter.exchange(deleter);
}

void DeleteRenderBuffer(unsigned& id) {
    if (id == 0) return;
    if (RenderBufferDeleter deleter = g_deleter.load()) deleter(id);
    id = 0;
}
