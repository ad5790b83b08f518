#include "shell/scheme_interface.h"

#include <algorithm>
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

// The canonical form of `path` when it lies inside `folder` (both resolved through links);
// empty otherwise.
std::string ConfinedPath(const std::string& path, const std::string& folder) {
    if (path.empty() || path[0] != '/') return {};
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return {};
    const fs::path target = fs::weakly_canonical(path, error);
    if (error) return {};
    const auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetAt == target.end()) return {};
    return target.string();
}

class FileConnection : public URLConnection {
public:
    void cancel() override {}
};

std::unique_ptr<URLConnection> LoadPlainFile(const URLRequest& request, URLConnectionDelegate& delegate) {
    auto connection = std::make_unique<FileConnection>();
    const std::string prefix = "file://";
    if (request.url.compare(0, prefix.size(), prefix) != 0) {
        delegate.connectionDidFailWithError({kURLErrorUnsupportedURL, "unsupported URL"});
        return connection;
    }
    const auto decoded = EncodelStringAndURL::URLDecodedString(request.url.substr(prefix.size()));
    std::string body;
    if (!decoded || !ReadWholeFile(WithoutQueryAndFragment(*decoded), body)) {
        delegate.connectionDidFailWithError(
            {kURLErrorFileDoesNotExist, "The requested file does not exist."});
        return connection;
    }
    URLResponse response;
    response.url = request.url;
    response.mimeType = GetMimeType(StringToWString(WithoutQueryAndFragment(*decoded)));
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
    const std::string prefix = "file://";
    if (fileUrl.compare(0, prefix.size(), prefix) != 0) return false;
    const auto decoded = EncodelStringAndURL::URLDecodedString(fileUrl);
    if (!decoded) return false;
    return !ConfinedPath(WithoutQueryAndFragment(PathOfUrl(*decoded)), PageFolder()).empty();
}

void SchemeInterface::SetConnectionFactory(URLConnectionFactory factory) {
    std::lock_guard<std::mutex> lock(Factory().mutex);
    Factory().factory = std::move(factory);
}

SchemeInterface::Route SchemeInterface::Classify(const std::string& decodedUrl) {
    if (decodedUrl.find("http") != std::string::npos) return Route::kForward;
    if (decodedUrl.find(".json") != std::string::npos) return Route::kForward;
    if (decodedUrl.find("scheme2") == std::string::npos) return Route::kForward;
    if (decodedUrl.find(PlainResourceMarker) != std::string::npos) return Route::kForward;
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
    if (Classify(*decoded) == Route::kForward) {
        Forward(marked);
    } else {
        Serve(*decoded);
    }
}

void SchemeInterface::Serve(const std::string& decodedUrl) {
    const std::string requested = WithoutQueryAndFragment(PathOfUrl(decodedUrl));
    const std::string path = ConfinedPath(requested, PageFolder());
    if (path.empty()) {
        WriteLogA("SchemeInterface: refused a path outside the page folder: ", requested);
        m_client.didFailWithError(
            {kURLErrorNoPermissionsToReadFile, "The page file lies outside the page folder."});
        return;
    }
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
