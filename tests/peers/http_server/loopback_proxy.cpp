#include "http_server/loopback_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace zq::test {

namespace {

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The port of "host:port" or of "scheme://host:port/..."; `fallback` when none is given.
int PortOf(const std::string& authority, int fallback) {
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos) return fallback;
    try {
        return std::stoi(authority.substr(colon + 1));
    } catch (...) {
        return fallback;
    }
}

}  // namespace

LoopbackProxy::LoopbackProxy() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listener, 16) != 0)
        throw std::runtime_error("loopback proxy: bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackProxy::~LoopbackProxy() {
    m_stopping = true;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    ::close(m_listener);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& t : workers) t.join();
}

void LoopbackProxy::RequireAuthorization(const std::string& headerValue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_required = headerValue;
}

std::vector<ProxiedRequest> LoopbackProxy::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LoopbackProxy::AcceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workers.emplace_back([this, client] { Serve(client); });
    }
}

void LoopbackProxy::Serve(int client) {
    std::string head;
    char buffer[16384];
    size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (m_stopping || head.size() > 65536) {
            ::close(client);
            return;
        }
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(client);
            return;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    std::string rest = head.substr(end + 4);
    head.resize(end + 2);

    ProxiedRequest record;
    std::istringstream lines(head);
    std::getline(lines, record.requestLine);
    if (!record.requestLine.empty() && record.requestLine.back() == '\r') record.requestLine.pop_back();
    std::string version;
    std::istringstream(record.requestLine) >> record.method >> record.target >> version;
    std::string forwardedHeaders;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (strcasecmp(name.c_str(), "Proxy-Authorization") == 0) {
            record.proxyAuthorization = value;
            continue;
        }
        if (strcasecmp(name.c_str(), "Proxy-Connection") == 0 || strcasecmp(name.c_str(), "Connection") == 0)
            continue;
        forwardedHeaders += line + "\r\n";
    }

    std::string required;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(record);
        required = m_required;
    }
    if (!required.empty() && record.proxyAuthorization != required) {
        SendAll(client,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"zq\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(client);
        return;
    }

    int upstream = -1;
    if (record.method == "CONNECT") {
        upstream = ConnectLoopback(PortOf(record.target, 443));
        if (upstream < 0 || !SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
            SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            if (upstream >= 0) ::close(upstream);
            ::close(client);
            return;
        }
    } else {
        // Absolute form: http://host[:port]/path -> origin form to 127.0.0.1:port.
        size_t scheme = record.target.find("://");
        size_t pathStart = record.target.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        std::string authority =
            record.target.substr(scheme == std::string::npos ? 0 : scheme + 3,
                                 pathStart == std::string::npos ? std::string::npos : pathStart - scheme - 3);
        std::string path = pathStart == std::string::npos ? "/" : record.target.substr(pathStart);
        upstream = ConnectLoopback(PortOf(authority, 80));
        if (upstream < 0) {
            SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            ::close(client);
            return;
        }
        SendAll(upstream, record.method + " " + path + " " + version + "\r\n" + forwardedHeaders +
                              "Connection: close\r\n\r\n");
    }
    if (!rest.empty()) SendAll(upstream, rest);

    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    bool open = true;
    while (open && !m_stopping) {
        if (::poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n))) open = false;
        }
    }
    ::close(upstream);
    ::close(client);
}

}  // namespace zq::test
