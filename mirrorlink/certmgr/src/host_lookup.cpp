/*
 * Resolves a host name within a time limit by running getaddrinfo on a detached thread while the
 * caller waits on a condition variable. The shared Lookup lets the thread finish and write its
 * result after the caller has given up, and whichever holder ends last frees it. Addresses are
 * copied out of the addrinfo list before that list is freed.
 */
#include "host_lookup.h"

#include <netdb.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace mlcert {
namespace {

// Shared by the caller and the lookup thread: whichever ends last frees it.
struct Lookup {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool found = false;
    std::vector<HostAddress> addresses;
};

void Run(const std::shared_ptr<Lookup>& lookup, const std::string& host, const std::string& port) {
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    std::vector<HostAddress> addresses;
    for (addrinfo* item = rc == 0 ? list : nullptr; item != nullptr; item = item->ai_next) {
        // Skips an address too long for sockaddr_storage rather than copying past it.
        if (item->ai_addrlen > sizeof(sockaddr_storage)) continue;
        HostAddress address;
        memset(&address, 0, sizeof(address));
        memcpy(&address.address, item->ai_addr, item->ai_addrlen);
        address.length = item->ai_addrlen;
        addresses.push_back(address);
    }
    if (list != nullptr) freeaddrinfo(list);
    std::lock_guard<std::mutex> hold(lookup->lock);
    lookup->addresses.swap(addresses);
    lookup->found = !lookup->addresses.empty();
    lookup->done = true;
    lookup->ended.notify_all();
}

}  // namespace

LookupResult LookUpHost(const std::string& host, const std::string& port, int wait_ms,
                        std::vector<HostAddress>* found) {
    auto lookup = std::make_shared<Lookup>();
    try {
        // std::thread copies host and port, so the thread never reads the caller's strings after a
        // timeout.
        std::thread(Run, lookup, host, port).detach();
    } catch (const std::system_error&) {
        return LookupResult::kNotFound;  // no thread to look up with
    }
    std::unique_lock<std::mutex> hold(lookup->lock);
    // The predicate handles spurious wakeups and a thread that ended before the wait began.
    if (!lookup->ended.wait_for(hold, std::chrono::milliseconds(wait_ms),
                                [&] { return lookup->done; })) {
        return LookupResult::kTimedOut;
    }
    if (!lookup->found) return LookupResult::kNotFound;
    // found is written only on kFound. After a timeout, the thread's later results stay in Lookup
    // and are discarded.
    found->swap(lookup->addresses);
    return LookupResult::kFound;
}

}  // namespace mlcert
