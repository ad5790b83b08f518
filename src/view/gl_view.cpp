/*
 * Ties the host's GL context and input to the scene singleton. A redraw request sets an atomic
 * flag and asks the host for a redraw; DisplayIfNeeded takes the flag and draws, so requests made
 * in between merge into one frame. Window mouse events enter through mouseAction, which filters
 * them by position and hands them to a handler by type; the handlers test the pages' regions and
 * pass the gesture to m_MouseEvent. Key commands act on the scene and the model controller
 * directly. The view should be owned by a shared_ptr before prepareOpenGL runs, and reshape sets
 * the size that frames are drawn at.
 */
#include "view/gl_view.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/mouse_block_region.h"
#include "common/page_flags.h"
#include "common/translation.h"
#include "platform/console_log.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "view/gl_headers.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/scene_view_size.h"
#include "view/view_timer.h"

// Both numbers are read with strtol, which stops at the first character that is not a digit:
// "4.6.0 NVIDIA" gives 4 and 6, and the rest is ignored. "OpenGL ES 3.0" and "3" fail. On failure
// both outputs are 0, never half filled.
bool ParseGLVersion(const char* text, int& major, int& minor) {
    major = minor = 0;
    if (text == nullptr) return false;
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || *end != '.') return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second) return false;
    major = static_cast<int>(a);
    minor = static_cast<int>(b);
    return true;
}

int CheckGLVersion(const char* versionText) {
    int major = 0, minor = 0;
    // Only the major number decides. A null or unreadable text is treated like a version that is
    // too low.
    if (ParseGLVersion(versionText, major, minor) && major >= 2) return 0;
    platform::ConsoleLog("OpenGL Version Too Low! Checkout your Graphic Drivers!");
    ShowMessageBox(L"OpenGL Version Too Low! Checkout your Graphic Drivers!", L"ERROR", 0, L"", L"", L"");
    return 1;
}

// The position of each key name is its case number in KeyAction, so a name inserted in the middle
// shifts every command after it. New names belong at the end.
GLView::GLView(GLViewHost* host)
    : m_pKeyCodes{"Right_Button_Down",
                  "Left_Button_Down",
                  "Down_Button_Down",
                  "Up_Button_Down",
                  "Shift_Right_Button_Down",
                  "Shift_Left_Button_Down",
                  "Shift_Down_Button_Down",
                  "Shift_Up_Button_Down",
                  "Shift_Down",
                  "Delete_Down",
                  "Command_Down"},
      m_host(host) {
    // The callback holds a plain this pointer, so the destructor has to remove the observer before
    // the view is gone.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "addImageYES", [this](const std::string&, const platform::NotificationInfo& info) {
            const auto entry = info.find("isAddImage");
            // A notice without the entry gives an empty string, which counts as no picture being
            // added.
            AddImageAction(entry == info.end() ? std::string() : entry->second);
        });
}

GLView::~GLView() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void GLView::AddImageAction(const std::string& isAddImage) {
    stringAddImage = isAddImage;
}

void GLView::prepareOpenGL() {
    m_host->MakeCurrent();
    m_host->BindTarget();
    GLSence::instance()->ContextChanged();
    glViewport(0, 0, m_host->Width(), m_host->Height());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // GL_LEQUAL also passes fragments of equal depth, so something drawn later on the same surface
    // still shows; the GL default, GL_LESS, would reject it.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    // The label font needs this context: load the stored language's set now, and again on
    // the main thread whenever the language changes.
    int language = 0;
    GetLanguage(language, true);
    GLSence::instance()->SetCurrentLanguage(language);
    std::weak_ptr<GLView> weak = weak_from_this();
    // A view not owned by a shared_ptr cannot hand out a weak pointer. It keeps the language
    // loaded above but gets no listener for later changes.
    if (weak.expired()) return;
    SetLabelFontSetListener([weak](int changed) {
        // The listener may fire on another thread, while the font set needs this view's context,
        // hence the post. Holding only a weak pointer, a queued call neither keeps a closed view
        // alive nor touches it.
        platform::MainQueue::Post([weak, changed] {
            const std::shared_ptr<GLView> view = weak.lock();
            if (!view || !view->m_host->MakeCurrent()) return;
            GLSence::instance()->SetCurrentLanguage(changed);
            view->setNeedsDisplay(true);
        });
    });
}

void GLView::reshape() {
    const int w = m_host->Width();
    const int h = m_host->Height();
    // The notice is posted before the stored sizes change, so an observer running during the post
    // must take the size from the notice.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        "sizeChange", {}, {{"width", std::to_string(w)}, {"height", std::to_string(h)}});
    windowWidth = w;
    windowHeight = h;
    SetSceneViewSize(w, h);
    if (stringAddImage == "YES") WriteLog(L"添加了图片 ");
    GLSence* scene = GLSence::instance();
    m_host->MakeCurrent();
    m_host->BindTarget();
    scene->SetUpMultiSample(w, h);
    scene->m_windowSize[0] = w;
    scene->m_windowSize[1] = h;
    scene->UpdateLabelFontSize();
    scene->PlaceViewCube();
}

// Neither makes the context current nor clears nor presents; the caller does that, as drawRect
// shows.
void GLView::drawWithoutSwap() {
    GLSence::instance()->Draw(GetSceneViewWidth(), GetSceneViewHeight());
}

void GLView::drawRect() {
    if (!m_host->MakeCurrent()) return;
    m_host->BindTarget();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawWithoutSwap();
    // With m_bIsSwap off the finished frame stays in the bound target and is not presented.
    if (m_bIsSwap) m_host->Present();
}

// Passing false does nothing; it does not cancel a pending redraw. The flag is set before the host
// is told, so a redraw that starts at once already finds it.
void GLView::setNeedsDisplay(bool needed) {
    if (!needed) return;
    m_needsDisplay.store(true);
    m_host->ScheduleRedraw();
}

bool GLView::DisplayIfNeeded() {
    // The exchange reads and clears the flag in one step, before drawing. A request that arrives
    // during the draw sets it again and leads to another frame instead of being lost.
    if (!m_needsDisplay.exchange(false)) return false;
    drawRect();
    return true;
}

MousePoint LastMousePoint;

namespace {

constexpr int kModelInfoMilliseconds = 3000;
// Each press replaces the model-information timer: only the newest one switches it off.
unsigned s_modelInfoTimer = 0;

// Old timers are not cancelled, they just find a newer number. Presses at 0 and 2 seconds start
// timers 1 and 2: at 3 seconds timer 1 sees 2 and does nothing, at 5 seconds timer 2 matches and
// switches the information off.
void StartModelInfoTimer(std::weak_ptr<GLView> weak) {
    const unsigned timer = ++s_modelInfoTimer;
    StartViewTimer(kModelInfoMilliseconds, [weak, timer] {
        const std::shared_ptr<GLView> view = weak.lock();
        if (!view || timer != s_modelInfoTimer) return;
        GLSence::instance()->ShowModelInfo(false);
        view->setNeedsDisplay(true);
    });
}

}  // namespace

// The pages' regions count y from the top of the view.
bool GLView::Blocked(int x, int y) const {
    // Mouse y counts from the bottom: in a view 600 high, y 100 is tested as 500.
    return IsInMouseBlockRegion(x, m_host->Height() - y);
}

void GLView::Track(int x, int y) {
    LastMousePoint = {x, y};
}

void GLView::mouseDown(int x, int y, int clickCount, bool command) {
    m_bCommandDown = command;
    if (!Blocked(x, y)) {
        if (clickCount == 2) {
            // The second press of a double click goes here instead of to LeftDown.
            m_MouseEvent.DoubleClick();
        } else {
            m_MouseEvent.LeftDown({x, y}, m_bCommandDown);
        }
        // Three seconds after the last press the scene's model information goes off.
        StartModelInfoTimer(weak_from_this());
    }
    // False after a double click, so a drag into a page region that follows one sends no LeftUp.
    m_bMouseDown = clickCount != 2;
    setNeedsDisplay(true);
}

void GLView::mouseUp(int x, int y, int clickCount) {
    Track(x, y);
    m_bMouseDown = false;
    // Both drag flags are reset even when the release is over a page region; otherwise the next
    // drag would stay switched off or keep the old centre.
    m_bIsLeftDrag = true;
    if (clickCount == 2) {
        // The release of a double click also needs the page's input focus to be free; a single
        // release does not.
        if (!Blocked(x, y) && PageInputFocus.load() == 0) m_MouseEvent.DoubleClickUp({x, y});
    } else if (!Blocked(x, y)) {
        m_MouseEvent.LeftUp({x, y});
    }
    m_bIsLeftDragInit = true;
    setNeedsDisplay(true);
}

void GLView::leftmouseDragged(int x, int y) {
    Track(x, y);
    if (Blocked(x, y)) {
        // A drag into a page region ends like a release there.
        if (m_bMouseDown) m_MouseEvent.LeftUp({x, y});
        // From here mouseAction drops further left drags, even back over the scene, until mouseUp
        // sets the flag again.
        m_bIsLeftDrag = false;
    } else {
        // Only the first drag event of a gesture sets the centre position; later ones leave it
        // alone.
        if (m_bIsLeftDragInit) {
            m_MouseEvent.glCenterMousePos = {x, y};
            m_bIsLeftDragInit = false;
        }
        m_MouseEvent.LeftDrag({x, y});
        m_bIsLeftDrag = true;
    }
    setNeedsDisplay(true);
}

void GLView::mouseMoved(int x, int y) {
    Track(x, y);
    // While the page holds the input focus, hovering the scene changes nothing.
    if (!Blocked(x, y) && PageInputFocus.load() == 0) {
        SceneCursors::ShowArrowCursor();
        m_MouseEvent.MouseMove({x, y});
    }
    setNeedsDisplay(true);
}

void GLView::rightMouseDown(int x, int y) {
    Track(x, y);
    m_MouseEvent.RightDown({x, y});
    setNeedsDisplay(true);
}

void GLView::rightMouseDragged(int x, int y) {
    Track(x, y);
    if (Blocked(x, y)) {
        SceneCursors::ShowArrowCursor();
    } else {
        m_MouseEvent.RightDrag({x, y});
    }
    // Set even when the drag is over a page region, so the release that ends it opens no menu.
    m_bIsRightDrag = true;
    setNeedsDisplay(true);
}

void GLView::rightMouseUp(int x, int y) {
    SceneCursors::ShowArrowCursor();
    // The menu opens only for a right click without a drag, outside the page regions and while no
    // slicing runs. The drag flag is cleared below in either case, ready for the next click.
    if (!m_bIsRightDrag && CurrentModelControl()->GetSlicingFlag() == 0 && !Blocked(x, y)) {
        std::shared_ptr<TRRightMenu> menu = MakeContextMenu();
        std::shared_ptr<ContextMenuPresenter> presenter = GetContextMenuPresenter();
        if (menu != nullptr && presenter != nullptr) presenter->PopUp(std::move(menu), x, y);
    }
    m_bIsRightDrag = false;
}

void GLView::otherMouseDown(int x, int y) {
    Track(x, y);
    m_MouseEvent.OtherDown({x, y});
    setNeedsDisplay(true);
}

void GLView::otherMouseDragged(int x, int y) {
    Track(x, y);
    if (Blocked(x, y)) {
        m_MouseEvent.OtherUp({x, y}, m_bCommandDown);
    } else {
        m_MouseEvent.OtherDrag({x, y});
    }
    setNeedsDisplay(true);
}

void GLView::otherMouseUp(int x, int y, bool command) {
    Track(x, y);
    m_bCommandDown = command;
    // A release during slicing or over a page region is not forwarded, but the Command state above
    // is still updated.
    if (CurrentModelControl()->GetSlicingFlag() == 0 && !Blocked(x, y)) {
        m_MouseEvent.OtherUp({x, y}, m_bCommandDown);
    }
    setNeedsDisplay(true);
}

// One wheel notch (deltaY 1) zooms by this many percent; smooth scrolling gives fractions.
constexpr float kWheelNotchPercent = 10.0f;

void GLView::scrollWheel(float deltaY, int x, int y) {
    Track(x, y);
    // Rounds to the nearest whole percent, halves away from zero: 1 gives 10, 0.25 gives 3, and
    // 0.04 gives 0.
    const int d = static_cast<int>(std::lround(deltaY * kWheelNotchPercent));
    if (!Blocked(x, y)) m_MouseEvent.Wheel(d, {x, y});
    setNeedsDisplay(true);
}

void GLView::KeyAction(const std::string& key) {
    ModelControl* controller = CurrentModelControl();
    // The keys come from the page, which keeps those typed into its fields; where the pointer
    // happens to rest (often over a panel) does not matter.
    if (controller->IsPrintView() || PageInputFocus.load() != 0 || controller->GetSlicingFlag() == 1) {
        return;
    }
    // Stays -1 for an unknown name, which the default case logs without asking for a redraw.
    int index = -1;
    for (int i = 0; i < static_cast<int>(m_pKeyCodes.size()); ++i) {
        if (key == m_pKeyCodes[i]) index = i;
    }
    GLSence* scene = GLSence::instance();
    switch (index) {
        case 0:
            scene->PanCamera(15, 0, 0);
            break;
        case 1:
            scene->PanCamera(-15, 0, 0);
            break;
        case 2:
            scene->PanCamera(0, 0, -15);
            break;
        case 3:
            scene->PanCamera(0, 0, 15);
            break;
        case 4:
            scene->MoveSelectedModels(-15, 0, 0);
            break;
        case 5:
            scene->MoveSelectedModels(15, 0, 0);
            break;
        case 6:
            scene->MoveSelectedModels(0, 0, -15);
            break;
        case 7:
            scene->MoveSelectedModels(0, 0, 15);
            break;
        case 8:
            // The modifier keys only set a flag that KeyUpAction clears; nothing visible changes,
            // so they return before the redraw request.
            m_bShiftDown = true;
            return;
        case 9:
            if (controller->GetSelectedModelCount() > 0 && !scene->m_reliefView &&
                !controller->IsPrintView()) {
                controller->DeleteSelectedModels();
            }
            break;
        case 10:
            m_bCommandDown = true;
            return;
        default:
            platform::ConsoleLog("keyboard key error : " + key);
            return;
    }
    setNeedsDisplay(true);
}

// Unlike KeyAction this has no early exit: a modifier released after slicing began or a page field
// took the focus must still be cleared, or it would stay held.
void GLView::KeyUpAction(const std::string& key) {
    if (key == "Command_UP") m_bCommandDown = false;
    if (key == "Shift_UP") m_bShiftDown = false;
}

void GLView::mouseAction(const ViewMouseEvent& event, bool addingImage) {
    const int width = m_host->Width();
    const int height = m_host->Height();
    // Valid points run from 0 to size minus 1: in a view 800 wide, x 799 is kept and 800 is
    // dropped.
    if (event.x < 0 || event.y < 0 || event.x >= width || event.y >= height) return;
    // Updated only by events inside the view. The half below is a whole-number division that
    // includes the middle column: at width 801, x 0 to 400 is dropped.
    isAddimage = addingImage;
    // While a picture is added, the left half belongs to the image editor.
    if (isAddimage && event.x <= width / 2) return;
    using Type = ViewMouseEvent::Type;
    switch (event.type) {
        case Type::kLeftDown:
            mouseDown(event.x, event.y, event.clickCount, event.command);
            break;
        case Type::kLeftUp:
            mouseUp(event.x, event.y, event.clickCount);
            break;
        case Type::kRightDown:
            rightMouseDown(event.x, event.y);
            break;
        case Type::kMouseMoved:
            mouseMoved(event.x, event.y);
            break;
        case Type::kLeftDragged:
            // Off after a drag has run into a page region, so the gesture that was ended there is
            // not picked up again.
            if (m_bIsLeftDrag) leftmouseDragged(event.x, event.y);
            break;
        case Type::kRightDragged:
            rightMouseDragged(event.x, event.y);
            break;
        case Type::kScrollWheel:
            scrollWheel(event.deltaY, event.x, event.y);
            break;
        case Type::kOtherDown:
            otherMouseDown(event.x, event.y);
            break;
        case Type::kOtherUp:
            otherMouseUp(event.x, event.y, event.command);
            break;
        case Type::kOtherDragged:
            otherMouseDragged(event.x, event.y);
            break;
        case Type::kRightUp:
        case Type::kOther:
            break;
    }
}

void GLView::getRect(int& x, int& y, int& width, int& height) const {
    x = 0;
    y = 0;
    width = m_host->Width();
    height = m_host->Height();
}
