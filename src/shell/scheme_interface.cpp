#include "shell/scheme_interface.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/file_helpers.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "shell/page_cipher.h"
#include "shell/url_encoding.h"

namespace fs = std::filesystem;

namespace {

// Everything after "<scheme>://": for the file URLs of the page views, the absolute path.
std::string PathOfUrl(const std::string& url) {
    const size_t separator = url.find("://");
    return separator == std::string::npos ? url : url.substr(separator + 3);
}

std::string WithoutQueryAndFragment(const std::string& path) {
    return path.substr(0, path.find_first_of("?#"));
}

// The scheme of a URL in lower case (RFC 3986: a letter, then letters, digits, "+", "-",
// "."; ended by ":"); empty when the text does not start with one.
std::string SchemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool letter = std::isalpha(c) != 0;
        if (!letter && (i == 0 || !(std::isdigit(c) || c == '+' || c == '-' || c == '.'))) return {};
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme;
}

// An http or https URL with a host: the only requests that go to the network.
bool IsWebRequest(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    if (scheme != "http" && scheme != "https") return false;
    const size_t rest = scheme.size() + 1;
    if (url.compare(rest, 2, "//") != 0) return false;
    return rest + 2 < url.size() && std::string("/?#").find(url[rest + 2]) == std::string::npos;
}

// The canonical path of a decoded file URL's file (query and fragment dropped, "..", "." and
// every link resolved) when that file exists below `folder`; empty otherwise. Both sides are
// resolved by the system and compared by whole path components.
fs::path FileBelowFolder(const std::string& decodedFileUrl, const std::string& folder) {
    if (SchemeOf(decodedFileUrl) != "file" || decodedFileUrl.compare(4, 3, "://") != 0) return {};
    const std::string path = WithoutQueryAndFragment(PathOfUrl(decodedFileUrl));
    // Only absolute paths of this machine; a NUL would cut the path the system sees.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return {};
    const fs::path target = fs::canonical(path, error);
    if (error) return {};
    const auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetAt == target.end()) return {};
    return target;
}

class FileConnection : public URLConnection {
public:
    void cancel() override {}
};

// The default forward: the plain files of the page folder (JSON data, marked paths); every
// other file and scheme fails, since the page views load web addresses themselves.
std::unique_ptr<URLConnection> LoadPlainFile(const URLRequest& request, URLConnectionDelegate& delegate) {
    auto connection = std::make_unique<FileConnection>();
    if (SchemeOf(request.url) != "file") {
        delegate.connectionDidFailWithError({kURLErrorUnsupportedURL, "unsupported URL"});
        return connection;
    }
    const auto decoded = EncodelStringAndURL::URLDecodedString(request.url);
    const fs::path path = decoded ? FileBelowFolder(*decoded, SchemeInterface::PageFolder()) : fs::path();
    std::string body;
    if (path.empty() || !ReadWholeFile(path.string(), body)) {
        delegate.connectionDidFailWithError(
            {kURLErrorFileDoesNotExist, "The requested file does not exist in the page folder."});
        return connection;
    }
    URLResponse response;
    response.url = request.url;
    response.mimeType = GetMimeType(StringToWString(path.string()));
    response.expectedContentLength = static_cast<int64_t>(body.size());
    delegate.connectionDidReceiveResponse(response);
    delegate.connectionDidReceiveData(body);
    delegate.connectionDidFinishLoading();
    return connection;
}

struct FactoryState {
    std::mutex mutex;
    URLConnectionFactory factory;
};

FactoryState& Factory() {
    static auto* state = new FactoryState();
    return *state;
}

}  // namespace

SchemeInterface::SchemeInterface(URLRequest request, URLProtocolClient& client)
    : m_request(std::move(request)), m_client(client) {}

SchemeInterface::~SchemeInterface() {
    stopLoading();
}

bool SchemeInterface::canInitWithRequest(const URLRequest& request) {
    const auto marker = request.properties.find(kURLProtocolHandledKey);
    return marker == request.properties.end() || !marker->second;
}

URLRequest SchemeInterface::canonicalRequestForRequest(const URLRequest& request) {
    return redirectHostInRequset(request);
}

URLRequest SchemeInterface::redirectHostInRequset(URLRequest request) {
    return request;
}

std::string SchemeInterface::PageFolder() {
    return (fs::path(platform::ResourceFolder()) / "scheme2").string();
}

bool SchemeInterface::IsInPageFolder(const std::string& fileUrl) {
    const auto decoded = EncodelStringAndURL::URLDecodedString(fileUrl);
    return decoded && SchemeOf(fileUrl) == "file" && !FileBelowFolder(*decoded, PageFolder()).empty();
}

void SchemeInterface::SetConnectionFactory(URLConnectionFactory factory) {
    std::lock_guard<std::mutex> lock(Factory().mutex);
    Factory().factory = std::move(factory);
}

// By the URL's own scheme: web addresses go out, a file of the page folder is served
// (deciphered, or as a plain file when the folder keeps it plain) and everything else,
// whatever its text contains, is refused.
SchemeInterface::Route SchemeInterface::Classify(const std::string& url, const std::string& decodedUrl,
                                                 std::string* servedPath) {
    if (IsWebRequest(url)) return Route::kForward;
    if (SchemeOf(url) != "file") return Route::kRefuse;
    const fs::path path = FileBelowFolder(decodedUrl, PageFolder());
    if (path.empty()) return Route::kRefuse;
    std::error_code error;
    const fs::path relative = path.lexically_relative(fs::canonical(PageFolder(), error));
    if (error) return Route::kRefuse;
    if (IsPlainPageFile(relative.string())) return Route::kForward;
    *servedPath = path.string();
    return Route::kServe;
}

void SchemeInterface::startLoading() {
    URLRequest marked = m_request;
    marked.properties[kURLProtocolHandledKey] = true;
    const auto decoded = EncodelStringAndURL::URLDecodedString(m_request.url);
    if (!decoded) {
        m_client.didFailWithError({kURLErrorBadURL, "The URL cannot be percent-decoded."});
        return;
    }
    std::string path;
    switch (Classify(m_request.url, *decoded, &path)) {
        case Route::kForward:
            Forward(marked);
            break;
        case Route::kServe:
            Serve(path);
            break;
        case Route::kRefuse:
            WriteLogA("SchemeInterface: refused a request that is neither web nor page file: ", *decoded);
            m_client.didFailWithError({kURLErrorNoPermissionsToReadFile,
                                       "Only the files of the page folder and web addresses load."});
            break;
    }
}

void SchemeInterface::Serve(const std::string& path) {
    const std::wstring widePath = StringToWString(path);
    std::string body;
    DecipherPageFile(widePath, body);

    URLResponse response;
    response.url = m_request.url;
    response.mimeType = GetMimeType(widePath);
    response.expectedContentLength = static_cast<int64_t>(body.size());
    m_client.didReceiveResponse(response, URLCacheStoragePolicy::kNotAllowed);
    m_client.didLoadData(body);
    m_client.didFinishLoading();
}

void SchemeInterface::Forward(const URLRequest& marked) {
    URLConnectionFactory factory;
    {
        std::lock_guard<std::mutex> lock(Factory().mutex);
        factory = Factory().factory;
    }
    m_connection = factory ? factory(marked, *this) : LoadPlainFile(marked, *this);
}

void SchemeInterface::stopLoading() {
    m_stopped = true;
    if (m_connection) m_connection->cancel();
}

void SchemeInterface::connectionDidReceiveResponse(const URLResponse& response) {
    if (m_stopped) return;
    m_client.didReceiveResponse(response, URLCacheStoragePolicy::kNotAllowed);
}

void SchemeInterface::connectionDidReceiveData(const std::string& data) {
    if (m_stopped) return;
    m_client.didLoadData(data);
}

void SchemeInterface::connectionDidFinishLoading() {
    if (m_stopped) return;
    m_client.didFinishLoading();
}

void SchemeInterface::connectionDidFailWithError(const URLError& error) {
    if (m_stopped) return;
    m_client.didFailWithError(error);
}
