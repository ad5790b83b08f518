// The real program under Xvfb: the main window comes back at the size it was closed with,
// and a size kept on a larger screen is made to fit this one. The test resizes the window from
// outside, as a window manager does for the user's drag, and reads its size from the X server.

#include <optional>

#include "platform/user_defaults.h"
#include "shell/main_window.h"
#include "window_fixture.h"

// After the test headers: Xlib's macros (None, Bool, ...) clash with their names.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace {

using namespace zq::test;

// A connection to the program's X server and its main window, found by its title.
class ProgramWindow {
public:
    explicit ProgramWindow(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
    ~ProgramWindow() {
        if (m_display) XCloseDisplay(m_display);
    }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    std::optional<Window> Find() {
        if (!m_display) return std::nullopt;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(m_display, children[i], &name) && name &&
                std::string(name) == kMainWindowTitle && XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return found;
    }
    void Resize(Window window, int width, int height) {
        XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(m_display, 0);
    }
    WindowSize Size(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes)) return {};
        return {attributes.width, attributes.height};
    }

private:
    Display* m_display;
};

class WindowSizeTest : public WindowTest {
protected:
    // The program with the test page and a model (the page's screenshot step waits for a
    // drawn model); answers once the window has been drawn.
    bool StartAndWaitForTheWindow(ProgramUnderTest& program) {
        program.Launch(ZQ_TEST_WINDOW_RESOURCES, {m_model.string()},
                       {"ZQSTUDIO_TEST_SCREENSHOT=" + m_shot.string()});
        return !program.WaitForLine({"screenshot "}, 60s).empty();
    }
    std::optional<WindowSize> SizeOnScreen(ProgramUnderTest& program) {
        ProgramWindow x(program.Display());
        const std::optional<Window> window = x.Find();
        if (!window) return std::nullopt;
        return x.Size(*window);
    }
};

TEST_F(WindowSizeTest, TheSizeOfTheLastCloseComesBackAtTheNextStart) {
    ASSERT_TRUE(StartAndWaitForTheWindow(m_program)) << AllLines();
    {
        ProgramWindow x(m_program.Display());
        const std::optional<Window> window = x.Find();
        ASSERT_TRUE(window.has_value()) << "no main window on " << m_program.Display();
        EXPECT_EQ(x.Size(*window).width, 1280) << "a first start has no kept size";
        x.Resize(*window, 1000, 700);
    }
    ASSERT_FALSE(WaitForLine("window size 1000 700").empty()) << AllLines();
    ASSERT_EQ(CloseAndWait(), 0);

    ProgramUnderTest again(m_root.path(), m_root.path() / "report-again.txt");
    ASSERT_TRUE(StartAndWaitForTheWindow(again));
    const std::optional<WindowSize> size = SizeOnScreen(again);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 1000);
    EXPECT_EQ(size->height, 700);
    EXPECT_EQ(again.CloseAndWait(), 0);
}

// Kept on a larger screen: the window opens within this 1280 x 800 one.
TEST_F(WindowSizeTest, ASizeLargerThanTheScreenIsMadeToFit) {
    platform::UserDefaults::SetFile((m_root.path() / "config" / "zqstudio" / "user-defaults.json").string());
    platform::UserDefaults::SetString(kMainWindowSizeKey, "2560x1600");
    platform::UserDefaults::SetFile("");
    ASSERT_TRUE(StartAndWaitForTheWindow(m_program)) << AllLines();
    const std::optional<WindowSize> size = SizeOnScreen(m_program);
    ASSERT_TRUE(size.has_value());
    EXPECT_LE(size->width, 1280);
    EXPECT_LE(size->height, 800);
    EXPECT_GE(size->width, 960);
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
