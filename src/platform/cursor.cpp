#include "platform/cursor.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<CursorKind> g_cursor{CursorKind::kArrow};

std::function<void(CursorKind)>& Handler() {
    static auto* handler = new std::function<void(CursorKind)>();
    return *handler;
}

}  // namespace

void SetContentViewCursor(CursorKind kind) {
    g_cursor = kind;
    if (Handler()) Handler()(kind);
}

CursorKind ContentViewCursor() {
    return g_cursor;
}

void SetContentViewCursorHandler(std::function<void(CursorKind)> handler) {
    Handler() = std::move(handler);
}

}  // namespace platform
