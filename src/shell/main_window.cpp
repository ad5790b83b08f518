#include "shell/main_window.h"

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

void MainWindow::keyDown(const std::u32string& characters) {
    for (char32_t c : characters) {
        WriteLog(c == kUpArrowFunctionKey ? L"MainWindow keyDown --- received "
                                          : L"MainWindow keyDown --- not received ");
    }
}

void MainWindow::RefreshAddImage() {
    isAddImage = platform::UserDefaults::GetBool("isAddImage");
}
