/*
 * Serves canned HTTP answers from one background thread, one client at a time. For each connection
 * the thread reads the request head, records it, looks its path up, waits out the answer's delay,
 * sends and closes. The answers are set before the thread starts and not changed afterwards; the
 * recorded requests are shared with the test under a mutex. Waits are cut into short slices that
 * check an atomic stop flag, so destruction does not sit through a long delay.
 */
#include "support/loopback_http_server.h"

#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
using socket_t = SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using socket_t = int;
#endif

namespace pellucor::testing {

namespace {

#ifdef _WIN32
struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};
void close_socket(std::intptr_t s) {
    closesocket(static_cast<socket_t>(s));
}
#else
// Empty, so that winsock() can be called on every platform.
struct WinsockUser {};
void close_socket(std::intptr_t s) {
    close(static_cast<int>(s));
}
#endif

// Waits up to `ms` for the socket to become readable.
bool readable(std::intptr_t s, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<socket_t>(s), &set);
    // 1250 ms becomes 1 s and 250000 microseconds.
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    // A timeout (0) and an error (-1) both count as not readable. On a listening socket, readable
    // means a client is waiting.
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) > 0;
}

// A listening socket on 127.0.0.1 with a port the system picked.
std::intptr_t listen_on_loopback(int& port) {
    const auto s = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
    // Windows' INVALID_SOCKET turns into -1 in the signed type, so one test serves both platforms.
    if (s < 0)
        throw std::runtime_error("cannot open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0 for bind to choose, so getsockname must follow to learn which one it
    // was.
    if (bind(static_cast<socket_t>(s), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
            0 ||
        listen(static_cast<socket_t>(s), 8) != 0 ||
        getsockname(static_cast<socket_t>(s), reinterpret_cast<sockaddr*>(&address), &length) !=
            0) {
        close_socket(s);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return s;
}

const WinsockUser& winsock() {
    static const WinsockUser user;
    return user;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::map<std::string, LoopbackAnswer> answers)
    : answers_(std::move(answers)) {
    (void)winsock();
    // The thread starts last because serve() uses the listener at once; if listening throws, there
    // is no thread to join.
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The order matters: the thread uses the listener until it is joined, so the socket is closed
    // last.
    stopping_ = true;
    thread_.join();
    close_socket(listener_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::serve() {
    while (!stopping_) {
        if (!readable(listener_, 50))
            continue;
        const auto client =
            static_cast<std::intptr_t>(accept(static_cast<socket_t>(listener_), nullptr, nullptr));
        if (client < 0)
            continue;
        answer(client);
        close_socket(client);
    }
}

void LoopbackHttpServer::answer(std::intptr_t client) {
    std::string head;
    char buffer[4096];
    // The five seconds cover the whole head, not each read, so a client sending slowly cannot
    // stretch them.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && !stopping_ &&
           std::chrono::steady_clock::now() < give_up) {
        if (!readable(client, 50))
            continue;
        const auto got = recv(static_cast<socket_t>(client), buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    {
        std::lock_guard lock(mutex_);
        // Recorded before the delay, so a request whose client timed out still shows in
        // requests().
        requests_.push_back(head);
    }
    // In "GET /ip?format=text HTTP/1.1" the path starts at 4 and ends before the space at 19.
    // Without any space, npos + 1 wraps to 0 and the whole head is taken as the path.
    const std::size_t path_start = head.find(' ') + 1;
    const std::string path = head.substr(path_start, head.find(' ', path_start) - path_start);
    const auto found = answers_.find(path);
    const LoopbackAnswer reply =
        found != answers_.end() ? found->second : LoopbackAnswer{404, "not found", {}};
    const auto send_at = std::chrono::steady_clock::now() + reply.delay;
    while (!stopping_ && std::chrono::steady_clock::now() < send_at)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A held-back answer is dropped on stopping; one without delay is still sent.
    if (stopping_ && reply.delay.count() > 0)
        return;
    const std::string text = "HTTP/1.1 " + std::to_string(reply.status) +
                             " Answer\r\nContent-Length: " + std::to_string(reply.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + reply.body;
    std::size_t sent = 0;
    while (sent < text.size()) {
#ifdef MSG_NOSIGNAL
        // A client that stops reading (a size limit) must not end the test with SIGPIPE.
        constexpr int kFlags = MSG_NOSIGNAL;
#else
        constexpr int kFlags = 0;
#endif
        // send may take only part of the text, so the loop goes on from what was accepted.
        const auto n = send(static_cast<socket_t>(client), text.data() + sent,
                            static_cast<int>(text.size() - sent), kFlags);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

int closed_loopback_port() {
    (void)winsock();
    int port = 0;
    close_socket(listen_on_loopback(port));
    return port;
}

}  // namespace pellucor::testing
