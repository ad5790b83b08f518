#pragma once
// The main window's own behaviour, apart from the toolkit that shows it: the close toggle
// that runs the shutdown sequence, the test of which events lie inside its frame (those are
// re-broadcast to the 3D view as "MouseAction"), its smallest size and the log line of
// every typed character that reaches it. The GTK window calls these (shell/gtk).

#include <functional>
#include <optional>
#include <string>

struct WindowRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

// The user-defaults key of the window's size between starts: "<width>x<height>" in pixels.
inline constexpr const char* kMainWindowSizeKey = "MainWindowSize";

class MainWindow {
public:
    // Runs the shutdown sequence; DestroyALL unless a test sets another.
    explicit MainWindow(std::function<void()> shutdown = {});

    // After the platform closed the window: inverts the toggle, and runs the shutdown when
    // it became true (the first close after launch or after a full-screen toggle). True when
    // the shutdown ran.
    bool close();
    void toggleFullScreen();
    // Left and bottom edges inside, right and top edges outside.
    static bool IsInsideFrame(const WindowRect& frame, double x, double y);
    // Three quarters of the screen's size; 0 x 0 without a screen.
    static void minSize(const WindowRect* screen, double& width, double& height);
    // The size kept at the last close, made to fit `screen` (its usable area; no limit
    // without one) and at least `smallest`; none when no size was kept or it cannot be read.
    static std::optional<WindowSize> KeptSize(const WindowRect* screen, WindowSize smallest);
    // Keeps the size the window closes with for the next start.
    static void KeepSize(WindowSize size);
    // One log line per character: the up-arrow key (U+F700) is "received", any other not.
    static void keyDown(const std::u32string& characters);
    // Refreshed from the user defaults at every event the window dispatches.
    void RefreshAddImage();
    void constrainFrameRect() { fullScreenFlag = true; }

    bool fullScreenFlag = false;
    bool isAddImage = false;
    bool flag = false;
    bool isClose = false;

private:
    std::function<void()> m_shutdown;
};

// The window controller's step after the window loaded: the title of the main window.
inline constexpr const char* kMainWindowTitle = "ZQ Studio";
// Up arrow of the event characters.
inline constexpr char32_t kUpArrowFunctionKey = 0xF700;
