// Drives libmlcert.so as a MirrorLink service would, printing the host's events.
//
// Usage: mlcert_host COMMAND...
//   connect              the MirrorLink connection comes up
//   install ID IDENT     an ACMS application with that appIdentifier is installed
//   wait N               waits (at most 60 s) until N events have arrived in this run
//   zero                 revocation of the entries whose query period is 0 (on its thread)
//   manual               manual revocation of the others
//   status ID...         prints the applications' statuses
//   list                 prints the certified-application list
// The attribute files and certificates live under VENDOR_ROOT, the ACMS server is the one
// the property "vendor.mls.acms.host" names.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "mlcert/mls_cert_mgr.h"

namespace {

// g_lock guards g_events, which OnEvent increments and the wait command reads; g_changed is
// notified after each increment so a waiting main thread wakes and rechecks.
std::mutex g_lock;
std::condition_variable g_changed;
// Counts every event since mls_cert_mgr_init in this run, so waits are cumulative: after "wait 2",
// a later "wait 3" waits for just one more event, and a wait for a count already reached returns
// at once.
int g_events = 0;

// Any value other than the three known statuses prints as "no status".
const char* StatusName(uint32_t status) {
    switch (status) {
        case DRIVE_CERTIFIED:
            return "DRIVE_CERTIFIED";
        case BASE_CERITIFIED:
            return "BASE_CERTIFIED";
        case NON_CERTIFIED:
            return "NON_CERTIFIED";
        default:
            return "no status";
    }
}

// Registered through mls_cert_mgr_init; data is read as a CertEventInfo only for events 2 and 3,
// so for UPDATE_APPLIST and unknown events it is never dereferenced.
void OnEvent(uint32_t event, void* data, void*) {
    const CertEventInfo* info = static_cast<const CertEventInfo*>(data);
    switch (event) {
        case UPDATE_APPLIST:
            printf("  event 1 UPDATE_APPLIST\n");
            break;
        case PARSE_CERTIFICATE:
            // Prints only the chain file's name: the text after the last '/', or an empty string
            // when the path has no '/'.
            printf("  event 2 PARSE_CERTIFICATE app 0x%x certificate %s\n", info->app_id,
                   strrchr(info->chain_path, '/') ? strrchr(info->chain_path, '/') + 1 : "");
            break;
        case CERTIFICATE_STATUS_CHANGED:
            printf("  event 3 CERTIFICATE_STATUS_CHANGED app 0x%x now %s\n", info->app_id,
                   StatusName(info->status));
            break;
        default:
            printf("  event %u\n", event);
    }
    // The event's line is flushed before the counter moves, so it is out before a waiting command
    // can go on.
    fflush(stdout);
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_events;
    g_changed.notify_all();
}

// The identifier is inserted as it stands, without escaping, so it must contain no XML markup.
std::string AppInfo(const std::string& identifier) {
    std::string xml = "<appInfo><appIdentifier>" + identifier +
                      "</appIdentifier><entity><name>ACMS</name></entity></appInfo>";
    return xml;
}

constexpr char kUsage[] =
    "usage: mlcert_host COMMAND...\n"
    "Runs the commands in order against libmlcert (files under VENDOR_ROOT, the ACMS server\n"
    "from the property vendor.mls.acms.host) and prints the host's events:\n"
    "  connect            the MirrorLink connection comes up\n"
    "  install ID IDENT   an ACMS application with that appIdentifier is installed\n"
    "  wait N             wait (at most 60 s) until N events have arrived\n"
    "  zero | manual      zero-query-period or manual revocation\n"
    "  status ID...       print the applications' statuses\n"
    "  list               print the certified-application counts\n";

// Exit code 2 marks bad arguments, kept apart from 1 for a failed init or wait.
int Usage(const std::string& reason) {
    fprintf(stderr, "mlcert_host: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// The reason the command line does not make a list of commands, or "" when it does.
std::string CheckCommands(int argc, char** argv) {
    // Walks the commands with the same value counts main uses, so a bad command line is refused
    // before the library is initialized; for example "install 5 com.a wait" fails with "wait takes
    // 1 value(s)".
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "connect" || command == "zero" || command == "manual" || command == "list") {
            continue;
        }
        if (command == "status") {
            // An argument counts as an id when its first character is a digit, so "status 3 0x10
            // list" takes 3 and 0x10 and then reads list as the next command.
            if (i + 1 >= argc || !isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
                return "status takes at least one application id";
            }
            while (i + 1 < argc && isdigit(static_cast<unsigned char>(argv[i + 1][0]))) ++i;
            continue;
        }
        // install consumes two values and wait one; -1 marks a word no branch above recognized.
        const int values = command == "install" ? 2 : command == "wait" ? 1 : -1;
        if (values < 0) return "unknown command: " + command;
        if (i + values >= argc) return command + " takes " + std::to_string(values) + " value(s)";
        i += values;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // Help is given only when it is the sole argument; otherwise "--help" is rejected as an
    // unknown command.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return Usage("no command given");
    const std::string problem = CheckCommands(argc, argv);
    if (!problem.empty()) return Usage(problem);
    CertmgrHandle* handle = nullptr;
    // OnEvent receives nullptr as its user data.
    uint32_t rc = mls_cert_mgr_init(&handle, OnEvent, nullptr);
    if (rc != 0) {
        fprintf(stderr, "mlcert_host: mls_cert_mgr_init failed: 0x%x\n", rc);
        return 1;
    }
    int status = 0;
    // Commands run in order and the loop stops after the first failed wait; other calls only print
    // their return code and the run continues.
    for (int i = 1; i < argc && status == 0; ++i) {
        std::string command = argv[i];
        if (command == "connect") {
            rc = mls_cert_mgr_update_ml_connection_status(handle, 1);
            printf("connection up: %u\n", rc);
        } else if (command == "install" && i + 2 < argc) {
            // strtoul with base 0 accepts decimal, 0x hexadecimal or leading-0 octal ids; after
            // the two increments argv[i] is IDENT, which the printf shows.
            uint32_t id = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 0));
            std::string info = AppInfo(argv[++i]);
            rc = mls_cert_mgr_app_installed(handle, id, 1, info.c_str(), nullptr);
            printf("install 0x%x (%s): %u\n", id, argv[i], rc);
        } else if (command == "wait" && i + 1 < argc) {
            int wanted = atoi(argv[++i]);
            std::unique_lock<std::mutex> hold(g_lock);
            // The predicate is rechecked after every notification and at the 60 s limit; false
            // means the count was still short.
            if (!g_changed.wait_for(hold, std::chrono::seconds(60),
                                    [&] { return g_events >= wanted; })) {
                fprintf(stderr, "mlcert_host: only %d of %d events came\n", g_events, wanted);
                status = 1;
            }
        } else if (command == "zero") {
            printf("zero-query-period revocation: %u\n",
                   mls_cert_mgr_zero_query_period_revocation(handle));
        } else if (command == "manual") {
            printf("manual revocation:\n");
            mls_cert_mgr_perform_manual_revocation(handle);
        } else if (command == "status") {
            while (i + 1 < argc && isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
                uint32_t id = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 0));
                printf("app 0x%x: %s\n", id, StatusName(mls_cert_mgr_get_app_status(handle, id)));
            }
        } else if (command == "list") {
            // Words 510 and 511 of the returned list are printed as the drive and base counts;
            // both print as 0 when the call returns nonzero.
            uint32_t list[MLS_APP_LIST_WORDS];
            rc = mls_cert_mgr_get_app_list(handle, list);
            printf("certified: %u drive, %u base\n", rc == 0 ? list[510] : 0,
                   rc == 0 ? list[511] : 0);
        }
        fflush(stdout);
    }
    // Reached after a failed wait too, so deinit always runs once init has succeeded.
    mls_cert_mgr_deinit(handle);  // waits for the library's threads
    return status;
}
