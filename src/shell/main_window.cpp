#include "shell/main_window.h"

#include <algorithm>
#include <charconv>

#include "common/log.h"
#include "platform/user_defaults.h"
#include "shell/startup_worker.h"

MainWindow::MainWindow(std::function<void()> shutdown) : m_shutdown(std::move(shutdown)) {
    if (!m_shutdown) m_shutdown = [] { DestroyALL(); };
}

bool MainWindow::close() {
    isClose = !isClose;
    if (!isClose) return false;
    m_shutdown();
    return true;
}

void MainWindow::toggleFullScreen() {
    isClose = false;
}

bool MainWindow::IsInsideFrame(const WindowRect& frame, double x, double y) {
    return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

void MainWindow::minSize(const WindowRect* screen, double& width, double& height) {
    width = screen ? screen->width * 0.75 : 0;
    height = screen ? screen->height * 0.75 : 0;
}

std::optional<WindowSize> MainWindow::KeptSize(const WindowRect* screen, WindowSize smallest) {
    const std::optional<std::string> text = platform::UserDefaults::GetString(kMainWindowSizeKey);
    if (!text) return std::nullopt;
    const char* begin = text->data();
    const char* end = begin + text->size();
    WindowSize size;
    auto [x, error] = std::from_chars(begin, end, size.width);
    if (error != std::errc() || x == end || *x != 'x') return std::nullopt;
    auto [last, heightError] = std::from_chars(x + 1, end, size.height);
    if (heightError != std::errc() || last != end || size.width <= 0 || size.height <= 0) return std::nullopt;
    // A size kept on a larger screen (or another screen layout) still fits this one.
    if (screen != nullptr && screen->width >= 1 && screen->height >= 1) {
        size.width = std::min(size.width, static_cast<int>(screen->width));
        size.height = std::min(size.height, static_cast<int>(screen->height));
    }
    size.width = std::max(size.width, smallest.width);
    size.height = std::max(size.height, smallest.height);
    return size;
}

void MainWindow::KeepSize(WindowSize size) {
    if (size.width <= 0 || size.height <= 0) return;
    platform::UserDefaults::SetString(kMainWindowSizeKey,
                                      std::to_string(size.width) + "x" + std::to_string(size.height));
}

void MainWindow::keyDown(const std::u32string& characters) {
    for (char32_t c : characters) {
        WriteLog(c == kUpArrowFunctionKey ? L"MainWindow keyDown --- received "
                                          : L"MainWindow keyDown --- not received ");
    }
}

void MainWindow::RefreshAddImage() {
    isAddImage = platform::UserDefaults::GetBool("isAddImage");
}
