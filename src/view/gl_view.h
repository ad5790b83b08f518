#pragma once
// The 3D view: draws the scene through GLSence into its host's context and forwards size
// changes; redraw requests from any thread become one draw on the main thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "view/context_menu.h"
#include "view/gl_view_host.h"
#include "view/mouse_event.h"
#include "view/redraw_target.h"

// Major and minor of a GL_VERSION text ("2.1 Mesa 22.3.6", "4.6.0 NVIDIA 535.1", "3.0");
// false when it does not start with "<major>.<minor>".
bool ParseGLVersion(const char* text, int& major, int& minor);
// The version check of the view's start: 0 when the context is good enough, else a non-zero
// exit status after the "OpenGL Version Too Low! Checkout your Graphic Drivers!" message.
int CheckGLVersion(const char* versionText);

// Where the last mouse event that a handler saw happened, in view pixels with y from the
// bottom (main thread).
extern MousePoint LastMousePoint;

// One event that the main window re-broadcasts ("MouseAction"), in the view's pixels with y
// counted from the bottom.
struct ViewMouseEvent {
    enum class Type {
        kLeftDown,
        kLeftUp,
        kRightDown,
        kRightUp,
        kMouseMoved,
        kLeftDragged,
        kRightDragged,
        kScrollWheel,
        kOtherDown,
        kOtherUp,
        kOtherDragged,
        kOther,
    };
    Type type = Type::kOther;
    int x = 0;
    int y = 0;
    int clickCount = 1;
    bool command = false;  // the Command (here: Control) modifier
    float deltaY = 0;
};

class GLView : public ViewRedrawTarget,
               public TRRightMenuDelegate,
               public std::enable_shared_from_this<GLView> {
public:
    explicit GLView(GLViewHost* host);
    ~GLView() override;

    // Context set-up after creation: viewport, clear, depth test with GL_LEQUAL.
    void prepareOpenGL();
    // The host changed size.
    void reshape();
    // One frame: clears, draws the scene at the view's size and presents it.
    void drawRect();
    // The scene only (snapshots).
    void drawWithoutSwap();
    // Any thread: one redraw later on the main thread.
    void setNeedsDisplay(bool needed) override;
    // Main thread: draws when a redraw was asked for; true when it drew.
    bool DisplayIfNeeded();

    // Mouse input from the host, in view pixels with y counted from the bottom. Points over
    // the pages' mouse-block regions are ignored or end the gesture; each handler but the
    // right release asks for a redraw.
    void mouseDown(int x, int y, int clickCount, bool command);
    void mouseUp(int x, int y, int clickCount);
    void leftmouseDragged(int x, int y);
    void mouseMoved(int x, int y);
    void rightMouseDown(int x, int y);
    void rightMouseDragged(int x, int y);
    void rightMouseUp(int x, int y);
    void otherMouseDown(int x, int y);
    void otherMouseDragged(int x, int y);
    void otherMouseUp(int x, int y, bool command);
    void scrollWheel(float deltaY, int x, int y);
    // Key commands of the pages, by key name ("Right_Button_Down", "Shift_Down", ...).
    void KeyAction(const std::string& key);
    void KeyUpAction(const std::string& key);
    // "addImageYES": whether a picture is being added ("YES").
    void AddImageAction(const std::string& isAddImage);

    // The window's re-broadcast of one event: points outside the view are dropped, and while
    // a picture is added ("isAddimage") so is the left half; the rest goes to the handlers by
    // type. A right release is not forwarded: the window hands it to rightMouseUp itself when
    // it lands on the view.
    void mouseAction(const ViewMouseEvent& event, bool isAddimage);
    // The view's rectangle: origin 0, 0 and its size.
    void getRect(int& x, int& y, int& width, int& height) const;

    GLViewHost* Host() const { return m_host; }

    // The context menu (gl_view_context_menu.cpp), main thread. The menu of a right click as
    // the scene stands now, with the view as its delegate; null when it has no item.
    std::shared_ptr<TRRightMenu> MakeContextMenu();
    // The commands of the chosen item; each ends with a redraw request.
    void rightActionWithItem(TRMenuItem& item) override;
    void copyModelWithItem(TRMenuItem& item) override;
    // Whether the camera turns around the selection ("Rotate By Models Center").
    bool m_bIsChecked = true;

    bool isAddimage = false;
    bool m_bIsSwap = true;
    CMouseEvent m_MouseEvent;
    bool m_bMouseDown = false;
    bool m_bCommandDown = false;
    bool m_bShiftDown = false;
    bool m_bIsRightDrag = false;
    bool m_bIsLeftDrag = true;
    bool m_bIsLeftDragInit = true;
    // The size of the last reshape.
    double windowWidth = 0;
    double windowHeight = 0;
    std::string stringAddImage;
    // The page key names; the index selects the action.
    std::vector<std::string> m_pKeyCodes;

private:
    bool Blocked(int x, int y) const;
    void Track(int x, int y);

    GLViewHost* m_host;
    std::atomic<bool> m_needsDisplay{false};
};
