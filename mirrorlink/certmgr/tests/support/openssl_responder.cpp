/*
 * Runs `openssl ocsp` as a child process for tests and builds lines for its index file. The
 * constructor forks and execs the responder under `timeout 30`. It then polls the kernel's TCP
 * tables every 10 ms, for at most 10 s, until the port is listening. The destructor terminates and
 * reaps the child.
 */
#include "openssl_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include <platform/wait_until.h>

namespace mlcert_test {
namespace {

bool Listening(int port) {
    char wanted[16];
    // The kernel prints local ports as four uppercase hex digits, so port 8080 matches ":1F90".
    snprintf(wanted, sizeof(wanted), ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // State 0A is the kernel's listening state, so a connection that merely uses the port
            // does not count.
            if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0 &&
                state == "0A") {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

OpensslResponder::OpensslResponder(int port, const std::string& index, const std::string& ca,
                                   const std::string& signer, const std::string& key,
                                   const std::string& other, int requests) {
    // timeout ends the responder after 30 s even if the destructor never runs.
    std::vector<std::string> args = {"timeout", "30",  "openssl",   "ocsp",
                                     "-index",  index, "-port",     std::to_string(port),
                                     "-CA",     ca,    "-rsigner",  signer,
                                     "-rkey",   key,   "-nrequest", std::to_string(requests)};
    if (!other.empty()) {
        args.push_back("-rother");
        args.push_back(other);
    }
    pid_ = fork();
    if (pid_ == 0) {
        std::vector<char*> argv;
        // The pointers point into the child's own copy of args, which stays alive until execvp.
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        // The child exits with 127 when execvp fails; _exit skips the parent's atexit handlers and
        // stdio buffers.
        _exit(127);
    }
    // Ready once the port is listening (at most 10 s).
    listening_ = platform::WaitUntil([port] { return Listening(port); }, std::chrono::seconds(10),
                                     std::chrono::milliseconds(10));
}

OpensslResponder::~OpensslResponder() {
    // A failed fork leaves pid_ at -1, with nothing to stop.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string IndexLine(char state, long serial, const std::string& subject) {
    char serial_hex[32];
    // The serial is written with at least two hex digits: serial 5 gives "05".
    snprintf(serial_hex, sizeof(serial_hex), "%02lX", serial);
    // Only a revoked entry gets a revocation field; the other fields are tab-separated in openssl
    // ca's index layout.
    std::string revoked = state == 'R' ? "200101000000Z" : "";
    return std::string(1, state) + "\t491231235959Z\t" + revoked + "\t" + serial_hex +
           "\tunknown\t/CN=" + subject + "\n";
}

}  // namespace mlcert_test
