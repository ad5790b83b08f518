#pragma once
// The page side of the bridge between the page views and the dispatch registry. Each page
// view gets a user script at document start, in its top frame only, that defines
// `window.Application` when the document comes from the package's own page scheme; its
// methods post one JSON message each to the view's script message handler, carrying the
// token of this run. The native side takes a message only when the token matches and the
// view shows a page of the package's page folder, so neither another origin loaded into the
// view nor a frame inside a page (which has no token) reaches a handler.
//
// Navigation: a page of the package's page folder is shown in the view; every other URL is
// kept out of it, and only http, https and mailto URLs go to the desktop's default handler.

#include <optional>
#include <string>
#include <vector>

// The URI scheme that serves the package's pages: "vornhelm://" followed by the file's
// absolute path, percent-encoded.
inline constexpr const char* kPageScheme = "vornhelm";
// The name of the script message handler the user script posts to.
inline constexpr const char* kBridgeHandlerName = "zqBridge";

// 32 hexadecimal digits from the system's random source, new each run.
std::string MakeBridgeToken();

// The script methods of a page and the user script that defines them.
enum class BridgePage { kMain, kImageEditor };
const std::vector<std::string>& BridgeMethodNames(BridgePage page);
std::string BridgeUserScript(BridgePage page, const std::string& token);

// One posted call: the script method's name and its argument as JSON text.
struct BridgeMessage {
    std::string method;
    std::string argumentJson;
};
// Why a message was not taken.
enum class BridgeRefusal { kNone, kNotJson, kBadToken, kForeignPage, kUnknownMethod };
const char* BridgeRefusalText(BridgeRefusal refusal);

// Checks one message of a view that shows `viewUri`; the message on success.
std::optional<BridgeMessage> AcceptBridgeMessage(BridgePage page, const std::string& messageJson,
                                                 const std::string& token, const std::string& viewUri,
                                                 BridgeRefusal* refusal);

// The page URL of a file of the page folder and back. PageFileUrl of an absolute path;
// PageUrlToFileUrl turns "vornhelm://<path>" into "file://<path>" (the form the resource
// protocol serves), empty for any other text.
std::string PageSchemeUrl(const std::string& absolutePath);
std::string PageUrlToFileUrl(const std::string& pageUrl);
// True for a URL of the page scheme whose file lies inside the package's page folder.
bool IsPackagePageUrl(const std::string& url);

// What to do with a URL that a page wants to show.
enum class NavigationChoice {
    kShowInView,    // a page of the package
    kOpenExternal,  // kept out of the view; opened by the desktop (http, https, mailto)
    kRefuse,        // kept out of the view and not opened
};
NavigationChoice ChooseNavigation(const std::string& url);
// http, https and mailto, compared without regard to letter case.
bool IsExternallyOpenable(const std::string& url);
