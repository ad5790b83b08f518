// The real program under xvfb-run with the package's pages: what the settings and the 3D view
// keep and show. The proxy's host and port come back into the page after a restart (and the
// last run's log stays beside the new one); the label renderer holds the font of Korean and
// of Thai; a drag in the 3D view shows the rotate cursor; a colour theme reaches the 3D
// view's background.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "window_fixture.h"

namespace {

using namespace zq::test;

// A page script that waits for the main page to be ready, then runs `body` (a function of
// the drivers' helpers `$` and `until`; its waits have no deadline of their own).
std::string PageScript(const std::string& body) {
    return DriverHelpers() + R"JS((function () {
  'use strict';
  var $ = drive.$;
  function until(name, condition) { return drive.until(name, condition, Infinity); }
  until('ready', drive.ready).then(function () {
)JS" + body +
           R"JS(
  }).catch(function (error) { document.title = 'script:failed ' + error; });
})();
)JS";
}

class ViewStateWindowTest : public WindowTest {
protected:
    // Starts the program with the page script `body`.
    void LaunchWithScript(const std::string& name, const std::string& body, const std::string& resources,
                          const std::vector<std::string>& arguments = {}) {
        Launch(arguments, resources, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + WriteScript(name, body)});
    }
    std::string WriteScript(const std::string& name, const std::string& body) {
        const fs::path script = m_root.path() / (name + ".js");
        std::ofstream(script) << PageScript(body);
        return script.string();
    }
    static std::string AllLines(const ProgramUnderTest& program) {
        std::string text;
        for (const auto& line : program.ReportLines()) text += line + "\n";
        return text;
    }
    std::string AllLines() const { return AllLines(m_program); }
    fs::path LogFolder() const { return m_root.path() / "Vornhelm" / "Log"; }
    std::string FilesText(const std::string& suffix) const {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(LogFolder(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            text += FileText(entry.path());
        }
        return text;
    }
};

TEST_F(ViewStateWindowTest, ProxyHostAndPortAreShownAgainAfterARestart) {
    LaunchWithScript("save", R"JS(
    $('proxy-host').value = 'proxy.example.test';
    $('proxy-port').value = '3128';
    var save = $('proxy-save');
    save.dispatchEvent(new MouseEvent('click', {bubbles: true}));
    // The button is disabled while its request is out.
    if (!save.disabled) throw new Error('not sent');
    return until('saved', function () { return !save.disabled; }).then(function () {
      document.title = 'proxy:saved|' + $('message').textContent + '|';
    });)JS",
                     ZQ_TEST_PACKAGE_PAGE_RESOURCES);
    ASSERT_EQ(WaitForLine("title proxy:", 60s), "title proxy:saved||") << AllLines();
    ASSERT_EQ(CloseAndWait(), 0);
    const std::string firstLog = FilesText(".log");
    ASSERT_NE(firstLog.find("Vornhelm Begin"), std::string::npos);

    // The restart: the same data root, a report of its own.
    ProgramUnderTest again(m_root.path(), m_root.path() / "report-again.txt");
    again.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES, {}, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + WriteScript("show", R"JS(
    return until('read', function () { return $('proxy-host').getAttribute('data-read') === '1'; }).then(function () {
      document.title = 'proxy-again:' + $('proxy-host').value + ':' + $('proxy-port').value;
    });)JS")});
    EXPECT_EQ(again.WaitForLine({"title proxy-again:"}, 60s), "title proxy-again:proxy.example.test:3128")
        << AllLines(again);
    EXPECT_EQ(again.CloseAndWait(), 0);

    // The first run's log is still there beside the second run's.
    const std::string kept = FilesText(".old.log");
    EXPECT_EQ(kept, firstLog);
}

struct FontCase {
    const char* code;
    int set;
    const char* font;
};

class LabelFontWindowTest : public ViewStateWindowTest, public ::testing::WithParamInterface<FontCase> {};

// After the switch the page keeps asking (a new title each time) until the program's main
// thread has loaded the language's label font; the test waits for that report.
TEST_P(LabelFontWindowTest, TheLabelRendererHoldsTheLanguagesFont) {
    const FontCase& c = GetParam();
    LaunchWithScript("fonts", std::string(R"JS(
    var code = ')JS") + c.code + R"JS(';
    return zq.request('async_set_language', {language: code}).then(function () {
      var n = 0;
      (function ask() {
        document.title = 'fonts:' + code + ':' + (++n);
        setTimeout(ask, 100);
      })();
    });)JS",
                     ZQ_TEST_SHIPPED_RESOURCES);
    const std::string wanted =
        std::string("fonts set ") + std::to_string(c.set) + " current " + c.font + " tag " + c.code + ":";
    EXPECT_EQ(m_program.WaitForLine({wanted}, 60s).substr(0, wanted.size()), wanted) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, LabelFontWindowTest,
                         ::testing::Values(FontCase{"kr", 1, "korean"}, FontCase{"th", 2, "thai"},
                                           FontCase{"en", 0, "default"}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST_F(ViewStateWindowTest, ADragInTheViewShowsTheRotateCursor) {
    LaunchWithScript("drag", R"JS(
    document.title = 'drag:rotate';)JS",
                     ZQ_TEST_PACKAGE_PAGE_RESOURCES);
    EXPECT_EQ(WaitForLine("drag rotate cursor ", 60s), "drag rotate cursor screen_rotate") << AllLines();
    ASSERT_FALSE(WaitForLine("drag rotate released").empty()) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
    // The button went up: the arrow came back after the rotate cursor.
    const auto lines = ReportLines();
    const auto rotate = std::find(lines.begin(), lines.end(), "cursor screen_rotate");
    ASSERT_NE(rotate, lines.end()) << AllLines();
    EXPECT_NE(std::find(rotate, lines.end(), "cursor arrow"), lines.end()) << AllLines();
}

// The light theme's clear colour, as the screen shows it.
constexpr Rgb kLightBackground{236, 239, 238};
constexpr Rgb kDarkBackground{65, 65, 65};

TEST_F(ViewStateWindowTest, TheColourThemeReachesTheViewsBackground) {
    LaunchWithScript("theme", R"JS(
    return until('model', function () { return $('model-info').getAttribute('data-count') === '1'; }).then(function () {
      return zq.request('async_set_color', {color: 'color-two'});
    }).then(function () {
      document.title = 'shot:theme';
    });)JS",
                     ZQ_TEST_PACKAGE_PAGE_RESOURCES, {m_model.string()});
    // The stored (default) theme at the page's start, then the light one.
    EXPECT_FALSE(WaitForLine("colour-theme color-default scheme 0 editor 0", 60s).empty()) << AllLines();
    EXPECT_FALSE(WaitForLine("colour-theme color-two scheme 2 editor 2", 60s).empty()) << AllLines();
    const std::string shot = WaitForLine("screenshot ", 60s);
    ASSERT_FALSE(shot.empty()) << AllLines();
    const Shot place = ParseShot(shot);
    ASSERT_TRUE(place.ok);
    const int x = place.x, y = place.y, width = place.width, height = place.height;
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());
    int light = 0, dark = 0, all = 0;
    for (int py = y + 60; py < y + height; py += 4)
        for (int px = x; px < x + width; px += 4) {
            const Rgb c = picture.at(px, py);
            light += Near(c, kLightBackground, 4) ? 1 : 0;
            dark += Near(c, kDarkBackground, 4) ? 1 : 0;
            ++all;
        }
    EXPECT_GT(light, all / 4) << "light " << light << " dark " << dark << " of " << all;
    EXPECT_LT(dark, all / 10) << "light " << light << " dark " << dark << " of " << all;
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
