#pragma once
// The interface state the windowed part of the program shares: the main views and page
// controllers (they store themselves when created; the references do not own them), the
// relief heights, zoom factors and pen colours of the image-to-relief editor, and a few
// helpers: the internet probe, version comparison and JSON text. The editor's request
// handlers read and set the numbers on their own threads, so every value is guarded.

#include <cjson/cJSON.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class GLView;
class CGTrackMouse;
class CGCutView;
class ViewController;
class HRSetWebViewController;
class HRImageWebViewController;

// Device RGB with alpha, each component 0 to 1.
struct RGBAColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RGBAColor&) const = default;
};

// The Info.json value that names the maker's web home page, fetched by connectedToInternet.
inline constexpr const char* kMakerHomePageSetting = "MakerHomePageURL";

class MACGlobe {
public:
    static MACGlobe& sharedMACGlobeManager();
    MACGlobe();

    GLView* gl_View() const { return m_gl_View; }
    void setGl_View(GLView* view) { m_gl_View = view; }
    CGTrackMouse* trackMouse() const { return m_trackMouse; }
    void setTrackMouse(CGTrackMouse* view) { m_trackMouse = view; }
    CGCutView* cutView() const { return m_cutView; }
    void setCutView(CGCutView* view) { m_cutView = view; }
    float nBaseHeight() const { return m_nBaseHeight; }
    void setNBaseHeight(float value) { m_nBaseHeight = value; }
    float nModelHeight() const { return m_nModelHeight; }
    void setNModelHeight(float value) { m_nModelHeight = value; }
    float imageToModeZoom() const { return m_imageToModeZoom; }
    void setImageToModeZoom(float value) { m_imageToModeZoom = value; }
    float imageToModeZoomX() const { return m_imageToModeZoomX; }
    void setImageToModeZoomX(float value) { m_imageToModeZoomX = value; }
    float imageToModeZoomY() const { return m_imageToModeZoomY; }
    void setImageToModeZoomY(float value) { m_imageToModeZoomY = value; }
    RGBAColor globe_textFileTitleColor() const;
    void setGlobe_textFileTitleColor(const RGBAColor& color);
    RGBAColor globe_Dr_drawColor() const;
    void setGlobe_Dr_drawColor(const RGBAColor& color);
    std::optional<std::string> loadImageName() const;
    void setLoadImageName(const std::optional<std::string>& name);
    ViewController* viewController() const { return m_viewController; }
    void setViewController(ViewController* controller) { m_viewController = controller; }
    HRSetWebViewController* setWebViewController() const { return m_setWebViewController; }
    void setSetWebViewController(HRSetWebViewController* controller) { m_setWebViewController = controller; }
    HRImageWebViewController* imageWebViewController() const { return m_imageWebViewController; }
    void setImageWebViewController(HRImageWebViewController* controller) {
        m_imageWebViewController = controller;
    }
    ViewController* viewContoroller() const { return m_viewContoroller; }
    void setViewContoroller(ViewController* controller) { m_viewContoroller = controller; }

    // Fetches the maker's home page (blocking); true when any content came back. Defined in
    // net/internet_reach.cpp with the fetch it makes.
    bool connectedToInternet() const;
    // Digit runs compare as numbers; true when a is greater. Logs "<the greater> is bigger"
    // (b when they are equal).
    static bool compareIOSVersion(const std::string& a, const std::string& b);
    // The version of the system ("VERSION_ID" of /etc/os-release on this platform).
    static std::string getSystemVersion();
    // The parsed JSON value (a top-level scalar allowed); null for no text, and null with
    // the log line "json解析失败：" + the parser's description for a text that is not JSON.
    static std::unique_ptr<cJSON, decltype(&cJSON_Delete)> dictionaryWithJsonString(
        const std::optional<std::string>& text);

private:
    std::atomic<GLView*> m_gl_View{nullptr};
    std::atomic<CGTrackMouse*> m_trackMouse{nullptr};
    std::atomic<CGCutView*> m_cutView{nullptr};
    std::atomic<float> m_nBaseHeight{3.0f};
    std::atomic<float> m_nModelHeight{1.0f};
    std::atomic<float> m_imageToModeZoom{0.25f};
    std::atomic<float> m_imageToModeZoomX{0.25f};
    std::atomic<float> m_imageToModeZoomY{0.25f};
    mutable std::mutex m_mutex;
    RGBAColor m_globe_textFileTitleColor;
    RGBAColor m_globe_Dr_drawColor;
    std::optional<std::string> m_loadImageName;
    std::atomic<ViewController*> m_viewController{nullptr};
    std::atomic<HRSetWebViewController*> m_setWebViewController{nullptr};
    std::atomic<HRImageWebViewController*> m_imageWebViewController{nullptr};
    std::atomic<ViewController*> m_viewContoroller{nullptr};
};
