// A loopback HTTP/1.0-style server for tests: one thread, one request per connection, a
// port of its own (bound to 0). The handler sees the request and returns the raw answer
// bytes; an empty answer closes the connection with a reset instead. A sender, when given,
// writes the answer in its own way (slowly, or more than it).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mlcert_test {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string body;
};

class HttpServer {
  public:
    using Handler = std::function<std::string(const HttpRequest&)>;
    using Sender = std::function<void(int client, const std::string& answer)>;

    explicit HttpServer(Handler handler, Sender sender = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    // Every request target seen so far, oldest first.
    std::vector<std::string> Targets() const;

    static std::string Answer(int status, const std::string& body,
                              const std::string& type = "text/plain");

  private:
    void Serve();
    void ServeOne(int client);

    Handler handler_;
    Sender sender_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

}  // namespace mlcert_test
