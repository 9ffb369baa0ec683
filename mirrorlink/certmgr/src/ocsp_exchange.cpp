#include "ocsp_exchange.h"

#include <errno.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/http.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "host_lookup.h"
#include "log.h"
#include "openssl_error.h"

namespace mlcert {
namespace {

// Blocks SIGPIPE on this thread for its lifetime and drops a SIGPIPE raised meanwhile.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlocked() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            struct timespec zero = {0, 0};
            while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }

  private:
    sigset_t saved_;
    bool was_pending_ = false;
};

using Clock = std::chrono::steady_clock;

// What is left of the exchange. The connection's BIO checks it before every read and write:
// OpenSSL's HTTP reader keeps reading for as long as data comes, so a check between its calls
// alone would not stop a peer that sends without pause.
class Budget {
  public:
    explicit Budget(const ExchangeBounds& bounds)
        : end_(Clock::now() + std::chrono::milliseconds(bounds.deadline_ms)),
          wait_ms_(static_cast<int64_t>(bounds.wait_seconds) * 1000),
          max_bytes_(bounds.max_bytes) {}

    // Whether another read (after `read` bytes) or write may start; marks why not.
    bool Allows(bool reading, uint64_t read) {
        if (reading && read >= max_bytes_) too_large_ = true;
        if (Clock::now() >= end_) timed_out_ = true;
        return !too_large_ && !timed_out_;
    }
    // Whether a read that brought the total to `read` bytes may stand: one read may take more
    // than is left of the bound, and what lies past it is never used.
    bool Keeps(uint64_t read) {
        if (read > max_bytes_) too_large_ = true;
        return !too_large_;
    }
    // Milliseconds the next wait may take: one wait's bound or the rest of the deadline.
    int WaitMs() {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) timed_out_ = true;
        return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, wait_ms_)));
    }
    bool timed_out() const { return timed_out_; }
    bool too_large() const { return too_large_; }

  private:
    Clock::time_point end_;
    int64_t wait_ms_;
    uint64_t max_bytes_;
    bool timed_out_ = false;
    bool too_large_ = false;
};

long GuardIo(BIO* bio, int oper, const char*, size_t, int, long, int ret, size_t*) {
    bool done = (oper & BIO_CB_RETURN) != 0;
    int call = oper & ~BIO_CB_RETURN;
    bool reading = call == BIO_CB_READ || call == BIO_CB_GETS;
    bool writing = call == BIO_CB_WRITE || call == BIO_CB_PUTS;
    if (!reading && !writing) return ret;  // control calls
    if (done && (!reading || ret <= 0)) return ret;
    auto* budget = reinterpret_cast<Budget*>(BIO_get_callback_arg(bio));
    // The count of bytes read already includes those of a read that returns.
    uint64_t read = BIO_number_read(bio);
    if (done ? budget->Keeps(read) : budget->Allows(reading, read)) return ret;
    BIO_clear_retry_flags(bio);  // a refusal, not "try again"
    return -1;
}

// 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, int wait_ms) {
    struct pollfd item = {fd, events, 0};
    int rc;
    do {
        rc = poll(&item, 1, wait_ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 ? 1 : rc;
}

// Connects without blocking, waiting at most one wait's bound (and the deadline). False
// (logged) when there is no connection; *fd receives its descriptor.
bool Connect(BIO* connection, Budget* budget, int* fd) {
    int rc = BIO_do_connect(connection);
    if (rc <= 0 && !BIO_should_retry(connection)) {
        UTILS_LOGE("Error connecting BIO%s", OpensslReason().c_str());
        return false;
    }
    if (BIO_get_fd(connection, fd) < 0 || *fd < 0) {
        UTILS_LOGE("Can't get connection fd");
        return false;
    }
    if (rc > 0) return true;
    if (WaitFor(*fd, POLLOUT, budget->WaitMs()) != 1) {
        UTILS_LOGE("Timeout on connect");
        return false;
    }
    // Writable also when the connection was refused: asking again tells, so that the next
    // address is tried.
    if (BIO_do_connect(connection) <= 0) {
        UTILS_LOGE("Error connecting BIO%s", OpensslReason().c_str());
        return false;
    }
    return true;
}

// Sends the request and reads the answer, waiting on fd as the connection asks.
OcspResponse SendAndRead(OSSL_HTTP_REQ_CTX* context, BIO* connection, int fd, Budget* budget,
                         size_t max_bytes) {
    OSSL_HTTP_REQ_CTX_set_max_response_length(context, static_cast<unsigned long>(max_bytes));
    OCSP_RESPONSE* answer = nullptr;
    int rc;
    for (;;) {
        rc = OSSL_HTTP_REQ_CTX_nbio_d2i(context, reinterpret_cast<ASN1_VALUE**>(&answer),
                                        ASN1_ITEM_rptr(OCSP_RESPONSE));
        if (rc != -1) break;
        short events;
        if (BIO_should_read(connection)) {
            events = POLLIN;
        } else if (BIO_should_write(connection)) {
            events = POLLOUT;
        } else {
            UTILS_LOGE("Unexpected retry condition");
            break;
        }
        int ready = WaitFor(fd, events, budget->WaitMs());
        if (ready == 0) {
            UTILS_LOGE("Timeout on request");
            break;
        }
        if (ready < 0) {
            UTILS_LOGE("Select error");
            break;
        }
    }
    OcspResponse response(answer);
    if (rc == 0 && budget->timed_out()) UTILS_LOGE("Timeout on request");
    if (rc == 0 && budget->too_large()) {
        UTILS_LOGE("OCSP answer larger than %lu bytes", static_cast<unsigned long>(max_bytes));
    }
    if (rc != 1) response.reset();
    return response;
}

// A connect BIO for one looked-up address, guarded by the budget, not blocking. Its own
// lookup of the numeric address asks no resolver.
Bio ConnectionTo(const HostAddress& address, Budget* budget) {
    BIO_ADDR* where = BIO_ADDR_new();
    if (where == nullptr) return Bio();
    bool made = false;
    if (address.address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address.address);
        made = BIO_ADDR_rawmake(where, AF_INET, &in->sin_addr, sizeof(in->sin_addr),
                                in->sin_port) == 1;
    } else if (address.address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.address);
        made = BIO_ADDR_rawmake(where, AF_INET6, &in6->sin6_addr, sizeof(in6->sin6_addr),
                                in6->sin6_port) == 1;
    }
    Bio connection(made ? BIO_new(BIO_s_connect()) : nullptr);
    if (connection && BIO_set_conn_address(connection.get(), where) != 1) connection.reset();
    BIO_ADDR_free(where);  // the BIO keeps the address as text
    if (!connection) return Bio();
    BIO_set_callback_arg(connection.get(), reinterpret_cast<char*>(budget));
    BIO_set_callback_ex(connection.get(), GuardIo);
    BIO_set_nbio(connection.get(), 1);
    return connection;
}

// The request over a connection made, and its answer.
OcspResponse Exchange(BIO* connection, int fd, const std::string& host, const std::string& path,
                      OCSP_REQUEST* request, Budget* budget, size_t max_bytes) {
    // Made after the connection it reads from, so it is freed before it.
    HttpRequest context(OCSP_sendreq_new(connection, path.c_str(), nullptr, -1));
    if (!context || OSSL_HTTP_REQ_CTX_add1_header(context.get(), "Host", host.c_str()) != 1 ||
        OSSL_HTTP_REQ_CTX_set1_req(context.get(), "application/ocsp-request",
                                   ASN1_ITEM_rptr(OCSP_REQUEST),
                                   reinterpret_cast<const ASN1_VALUE*>(request)) != 1) {
        return OcspResponse();
    }
    return SendAndRead(context.get(), connection, fd, budget, max_bytes);
}

}  // namespace

OcspResponse ExchangeOcsp(const std::string& host, const std::string& port, const std::string& path,
                          OCSP_REQUEST* request, const ExchangeBounds& bounds) {
    SigpipeBlocked blocked;
    Budget budget(bounds);
    std::vector<HostAddress> addresses;
    LookupResult looked = LookUpHost(host, port.empty() ? "80" : port, budget.WaitMs(), &addresses);
    if (looked == LookupResult::kTimedOut) {
        UTILS_LOGE("Timeout on looking up %s", host.c_str());
        return OcspResponse();
    }
    if (looked == LookupResult::kNotFound) {
        UTILS_LOGE("Error connecting BIO: no address for %s", host.c_str());
        return OcspResponse();
    }
    // Each address in the resolver's order, as OpenSSL's own lookup would try them.
    for (const HostAddress& address : addresses) {
        Bio connection = ConnectionTo(address, &budget);
        int fd = -1;
        if (connection && Connect(connection.get(), &budget, &fd)) {
            return Exchange(connection.get(), fd, host, path, request, &budget, bounds.max_bytes);
        }
        if (budget.timed_out()) break;
    }
    return OcspResponse();
}

}  // namespace mlcert
