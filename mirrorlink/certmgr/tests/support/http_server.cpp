/*
 * Runs a one-thread loopback HTTP server. The constructor listens on a free loopback port and
 * starts Serve, which accepts connections one after another and hands each to ServeOne. ServeOne
 * reads one request, records its target, asks the handler for the raw answer and writes it. The
 * answer goes out through the sender, a plain send, or a reset when it is empty. A self-pipe wakes
 * the poll so the destructor can stop and join the thread.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <platform/loopback.h>

namespace mlcert_test {

HttpServer::HttpServer(Handler handler, Sender sender)
    : handler_(std::move(handler)), sender_(std::move(sender)) {
    uint16_t port = 0;
    // The backlog is 16; the chosen port comes back through `port`.
    fd_ = platform::ListenOnLoopback(16, &port);
    port_ = port;
    if (pipe2(wake_, O_CLOEXEC) != 0) abort();
    thread_ = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer() {
    stopping_ = true;
    char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    thread_.join();
    close(fd_);
    close(wake_[0]);
    close(wake_[1]);
}

std::vector<std::string> HttpServer::Targets() const {
    std::lock_guard<std::mutex> hold(lock_);
    return targets_;
}

std::string HttpServer::Answer(int status, const std::string& body, const std::string& type) {
    return "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

void HttpServer::Serve() {
    while (!stopping_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A wake-up or a failed poll loops back to test stopping_. Connections are served one at a
        // time on this thread, so a slow handler delays every later client.
        if (poll(fds, 2, -1) <= 0 || fds[1].revents != 0) continue;
        int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) ServeOne(client);
    }
}

void HttpServer::ServeOne(int client) {
    std::string data;
    char buffer[4096];
    size_t head_end = std::string::npos;
    size_t wanted = 0;
    for (;;) {
        pollfd item = {client, POLLIN, 0};
        // A client that stays silent for 5 s ends the read with whatever came so far.
        if (poll(&item, 1, 5000) <= 0) break;
        ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        data.append(buffer, got);
        if (head_end == std::string::npos) {
            head_end = data.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            size_t at = data.find("Content-Length:");
            if (at == std::string::npos) at = data.find("content-length:");
            // The length is looked for in two spellings only and must start inside the head; 15
            // skips "Content-Length:". With the blank line at offset 100 and a length of 20,
            // reading stops at 124 bytes.
            wanted = at != std::string::npos && at < head_end
                         ? std::strtoul(data.c_str() + at + 15, nullptr, 10)
                         : 0;
        }
        if (data.size() >= head_end + 4 + wanted) break;
    }
    HttpRequest request;
    // The method runs up to the first space and the target up to the second; a malformed line
    // leaves both empty.
    size_t space = data.find(' ');
    size_t second = data.find(' ', space + 1);
    if (space != std::string::npos && second != std::string::npos) {
        request.method = data.substr(0, space);
        request.target = data.substr(space + 1, second - space - 1);
    }
    if (head_end != std::string::npos) request.body = data.substr(head_end + 4);
    {
        std::lock_guard<std::mutex> hold(lock_);
        targets_.push_back(request.target);
    }
    std::string answer = handler_(request);
    if (answer.empty()) {
        // Linger on with a zero timeout makes close send a reset instead of a normal close.
        linger reset = {1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    } else if (sender_) {
        sender_(client, answer);
    } else {
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    close(client);
}

}  // namespace mlcert_test
