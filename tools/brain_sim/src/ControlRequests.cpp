/*
 * Parses the wire text of the control-daemon socket into messages and keeps, for each category,
 * the adjust request now in force. A parsed request goes to Apply, which replaces the category's
 * entry or erases it. Find drops an entry lazily once it has expired. NewestCpuCategory scans
 * categories 0 to clusters-1 through Find, so it also drops expired CPU requests.
 */
#include "brain_sim/ControlRequests.h"

#include <sstream>

namespace brain_sim {

std::optional<ControlMessage> ParseControlMessage(const std::string& wire) {
    std::istringstream in(wire);
    std::string word;
    if (!(in >> word)) return std::nullopt;
    ControlMessage message;
    if (word == "mark") {
        message.kind = ControlMessage::kMark;
        // The mark text is the rest of the line after leading whitespace; it may be empty.
        std::getline(in >> std::ws, message.mark);
        return message;
    }
    control_daemon::Request& r = message.request;
    if (word == "group") {
        r.kind = control_daemon::Request::kSetGroup;
        if (!(in >> r.group)) return std::nullopt;
    } else if (word == "adjust") {
        r.kind = control_daemon::Request::kAdjust;
        if (!(in >> r.category >> r.type >> r.prio >> r.timeout)) return std::nullopt;
        // An adjust carries exactly as many values as the array holds; a missing value rejects the
        // whole message.
        for (unsigned long& v : r.values) {
            if (!(in >> v)) return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    std::string rest;
    // Any word left over makes the message malformed.
    if (in >> rest) return std::nullopt;
    return message;
}

void RequestTable::Apply(const control_daemon::Request& request, uint64_t now_us) {
    if (request.kind != control_daemon::Request::kAdjust) return;
    if (request.type == CC_CTL_TYPE_RELEASE) {
        active_.erase(request.category);
        return;
    }
    // Types other than request and release leave the table untouched.
    if (request.type != CC_CTL_TYPE_REQUEST) return;
    active_[request.category] = Active{request.values[0], request.values[1], request.prio,
                                       now_us + request.timeout, now_us};
}

const RequestTable::Active* RequestTable::Find(int category, uint64_t now_us) {
    const auto it = active_.find(category);
    if (it == active_.end()) return nullptr;
    // A request whose expiry equals now counts as ended.
    if (it->second.expires_us <= now_us) {
        active_.erase(it);
        return nullptr;
    }
    return &it->second;
}

int RequestTable::NewestCpuCategory(uint64_t now_us, int clusters) {
    int newest = -1;
    uint64_t newestSince = 0;
    for (int c = 0; c < clusters; ++c) {
        const Active* a = Find(c, now_us);
        // Ties on arrival time go to the higher category, because of >=: CPU requests 0 and 1 both
        // arriving at 100 us give 1.
        if (a != nullptr && (newest < 0 || a->since_us >= newestSince)) {
            newest = c;
            newestSince = a->since_us;
        }
    }
    return newest;
}

}  // namespace brain_sim
