#include "ocsp_exchange.h"

#include <errno.h>
#include <openssl/bio.h>
#include <openssl/http.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include "log.h"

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

// 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, int wait_seconds) {
    struct pollfd item = {fd, events, 0};
    int rc;
    do {
        rc = poll(&item, 1, wait_seconds * 1000);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 ? 1 : rc;
}

}  // namespace

OCSP_RESPONSE* ExchangeOcsp(const std::string& host, const std::string& port,
                            const std::string& path, OCSP_REQUEST* request, int wait_seconds) {
    SigpipeBlocked blocked;
    BIO* connection = BIO_new_connect(host.c_str());
    if (connection == nullptr) return nullptr;
    if (!port.empty()) BIO_set_conn_port(connection, port.c_str());
    BIO_set_nbio(connection, 1);
    OCSP_RESPONSE* response = nullptr;
    OSSL_HTTP_REQ_CTX* context = nullptr;
    int fd = -1;
    int rc = BIO_do_connect(connection);
    if (rc <= 0 && !BIO_should_retry(connection)) {
        UTILS_LOGE("Error connecting BIO");
        goto done;
    }
    if (BIO_get_fd(connection, &fd) < 0 || fd < 0) {
        UTILS_LOGE("Can't get connection fd");
        goto done;
    }
    if (rc <= 0 && WaitFor(fd, POLLOUT, wait_seconds) != 1) {
        UTILS_LOGE("Timeout on connect");
        goto done;
    }
    context = OCSP_sendreq_new(connection, path.c_str(), nullptr, -1);
    if (context == nullptr || OSSL_HTTP_REQ_CTX_add1_header(context, "Host", host.c_str()) != 1 ||
        OSSL_HTTP_REQ_CTX_set1_req(context, "application/ocsp-request",
                                   ASN1_ITEM_rptr(OCSP_REQUEST),
                                   reinterpret_cast<const ASN1_VALUE*>(request)) != 1) {
        goto done;
    }
    for (;;) {
        rc = OSSL_HTTP_REQ_CTX_nbio_d2i(context, reinterpret_cast<ASN1_VALUE**>(&response),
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
        int ready = WaitFor(fd, events, wait_seconds);
        if (ready == 0) {
            UTILS_LOGE("Timeout on request");
            break;
        }
        if (ready < 0) {
            UTILS_LOGE("Select error");
            break;
        }
    }
    if (rc != 1 && response != nullptr) {
        OCSP_RESPONSE_free(response);
        response = nullptr;
    }
done:
    OSSL_HTTP_REQ_CTX_free(context);
    BIO_free_all(connection);
    return response;
}

}  // namespace mlcert
