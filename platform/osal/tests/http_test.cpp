/*
 * Tests the HTTP download wrapper against loopback servers that answer with fixed bytes. Each
 * server thread serves a set number of connections and the server's destructor joins that thread,
 * so a test must make that many connections before the server leaves scope. The cases cover the
 * status and body returned, the failures reported as no answer, and the body size cap under each
 * way an answer can mark the end of its body.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "oxel_osal_http.h"
#include "oxel_osal_mem.h"
#include "platform/loopback.h"

namespace {

// A loopback peer that answers each of `count` connections with the same raw bytes (after
// reading the request head) and records the last request line.
class CannedServer {
  public:
    CannedServer(std::string answer, int count) : answer_(std::move(answer)) {
        uint16_t port = 0;
        fd_ = platform::ListenOnLoopback(4, &port);
        port_ = port;
        thread_ = std::thread([this, count] {
            for (int i = 0; i < count; ++i) Serve();
        });
    }
    ~CannedServer() {
        thread_.join();
        close(fd_);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& request() const { return request_; }

  private:
    // Reads until the blank line that ends the head, or until the peer stops sending. Any request
    // body is not read.
    void Serve() {
        int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        std::string head;
        char buffer[512];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            head.append(buffer, got);
        }
        // Only the first line, such as "GET / HTTP/1.1", is kept for the check.
        request_ = head.substr(0, head.find("\r\n"));
        // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test.
        send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        close(client);
    }

    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

// Builds an answer with a Content-Length and Connection: close; a body of "ok" gives a length of
// 2.
std::string Answer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct Download {
    uint32_t result;
    uint32_t size;
    char* body;
    uint64_t status;
};

Download Get(const std::string& url) {
    // The fields start as 77 and 1 rather than 0 and null, so the failure checks for 0 and null
    // show that the call itself wrote them.
    Download d{0, 77, reinterpret_cast<char*>(1), 0};
    d.result = oxel_osal_http_download_file_full_with_http_response(url.c_str(), &d.size, &d.body,
                                                                    &d.status);
    return d;
}

TEST(OsalHttp, AnswerGivesStatusAndTerminatedBody) {
    struct Case {
        std::string status;
        std::string body;
        uint64_t code;
    };
    // The 204 case has an empty body, which must still come back as an empty terminated string.
    const Case cases[] = {{"200 OK", "-----BEGIN CERTIFICATE-----", 200},
                          {"500 Internal Server Error", "801", 500},
                          {"204 No Content", "", 204}};
    for (const Case& c : cases) {
        CannedServer server(Answer(c.status, c.body), 1);
        // The query keeps its %20 escape, as the request check below requires.
        Download d = Get(server.Url("/obtainCertificate.html?appID=a%20b"));
        ASSERT_EQ(d.result, 0u) << c.status;
        EXPECT_EQ(d.status, c.code);
        ASSERT_NE(d.body, nullptr);  // an empty body is an answer, not a failure
        EXPECT_EQ(d.size, c.body.size());
        EXPECT_EQ(std::string(d.body), c.body);
        oxel_osal_mem_free(d.body);
        EXPECT_EQ(server.request(), "GET /obtainCertificate.html?appID=a%20b HTTP/1.1");
    }
}

TEST(OsalHttp, NoAnswerIsToldApart) {
    int port;
    {
        CannedServer closed_at_once("", 1);  // accepts and closes without a byte
        Download d = Get(closed_at_once.Url("/"));
        EXPECT_EQ(d.result, OXEL_OSAL_ERROR_NO_ANSWER);
        EXPECT_EQ(d.body, nullptr);
        EXPECT_EQ(d.size, 0u);
        port = std::stoi(closed_at_once.Url("").substr(17));
    }
    // Nobody listens on the port any more.
    Download refused = Get("http://127.0.0.1:" + std::to_string(port) + "/");
    // The server was destroyed with its scope, closing its socket, so this connection is refused.
    EXPECT_EQ(refused.result, OXEL_OSAL_ERROR_NO_ANSWER);
    EXPECT_EQ(refused.body, nullptr);

    // A non-HTTP scheme and an empty URL both count as no answer, while a null URL is a bad
    // argument.
    EXPECT_EQ(Get("file:///etc/hostname").result, OXEL_OSAL_ERROR_NO_ANSWER);
    EXPECT_EQ(Get("").result, OXEL_OSAL_ERROR_NO_ANSWER);
    uint32_t size;
    char* body;
    EXPECT_EQ(oxel_osal_http_download_file_full_with_http_response(nullptr, &size, &body, nullptr),
              OXEL_OSAL_ERROR_BAD_ARGUMENT);
}

// A body of the cap is an answer and one byte more is not, however the answer marks its end.
// An announced length lets libcurl refuse the body before reading it; without one (chunked,
// or ended by closing the connection) only the count of what arrives can.
TEST(OsalHttp, BodyCapHoldsWhetherOrNotTheLengthIsAnnounced) {
    using Framing = std::string (*)(const std::string& body);
    struct Case {
        const char* name;
        Framing answer;
    };
    const Case cases[] = {
        {"announced", [](const std::string& body) { return Answer("200 OK", body); }},
        {"chunked",
         [](const std::string& body) {
             char size[16];
             // Chunk sizes are hexadecimal, so a 255-byte body gives the size line ff.
             snprintf(size, sizeof(size), "%zx", body.size());
             return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) +
                    "\r\n" + body + "\r\n0\r\n\r\n";
         }},
        {"close-delimited",
         [](const std::string& body) {
             // With neither a length nor chunks, the body ends only when the server closes the
             // connection after sending.
             return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A body of exactly the cap must fit, and the second server sends one byte more.
        const std::string at_cap(OXEL_OSAL_HTTP_MAX_BODY_BYTES, 'a');
        CannedServer fits(c.answer(at_cap), 1);
        Download whole = Get(fits.Url("/"));
        ASSERT_EQ(whole.result, 0u);
        EXPECT_EQ(whole.size, at_cap.size());
        oxel_osal_mem_free(whole.body);

        CannedServer too_big(c.answer(at_cap + "a"), 1);
        Download capped = Get(too_big.Url("/"));
        EXPECT_EQ(capped.result, OXEL_OSAL_ERROR_NO_ANSWER);
        EXPECT_EQ(capped.body, nullptr);
        // A refused body leaves nothing behind: the body is null and the size is 0.
        EXPECT_EQ(capped.size, 0u);
    }
}

}  // namespace
