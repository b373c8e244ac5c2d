// A tiny HTTP server on 127.0.0.1 for tests: serves fixed answers by path, records what it was
// asked, and can hold an answer back to make a client time out. Stops when destroyed; every
// wait inside is bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellucor::testing {

struct LoopbackAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};  // held back this long (or until the server stops)
};

class LoopbackHttpServer {
public:
    // Paths compare with the query string ("/ip?format=text"); unknown paths answer 404.
    explicit LoopbackHttpServer(std::map<std::string, LoopbackAnswer> answers);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path) const;
    // The raw request heads received so far (request line and headers).
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(std::intptr_t client);

    std::map<std::string, LoopbackAnswer> answers_;
    std::intptr_t listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int closed_loopback_port();

}  // namespace pellucor::testing
