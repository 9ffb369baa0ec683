// Test hook: a program that links platform_sync_watch has its own fsync and rename in front of
// the C library's, for the whole process. While a SyncWatch lives they record what was synced
// and renamed, in order, and can fail the syncs of folders or hold back the syncs of some files,
// so a test can see what makes a write durable, and stop a write between its temporary file and
// its rename. Outside a watch they only pass the call on.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct SyncEvent {
    std::string call;  // "fsync" or "rename"
    std::string path;  // fsync: what the descriptor names, as /proc/self/fd shows it; rename: from
    std::string to;    // rename only
};

// One watch at a time.
class SyncWatch {
  public:
    SyncWatch();
    // Lets held calls go, joins the call that Start began, and waits (at most 20 s) until no
    // other thread is inside a held call. So a test that stops at a failed assertion ends
    // cleanly: declare what that call writes to before the watch.
    ~SyncWatch();
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;

    // The calls since the watch began (rename only when it succeeded), in the order they ended.
    std::vector<SyncEvent> Events() const;

    // From now on an fsync of a directory fails with `error` and syncs nothing.
    void FailFolderSyncs(int error);

    // From now on an fsync of a regular file whose path contains `mark` waits until Release
    // (at most 20 s) before it syncs.
    void HoldFileSyncs(const std::string& mark);

    // Runs call on a thread of the watch's and waits until it is held at the hold point, or has
    // returned without coming to it. Returns true when it is held; false at once when it
    // returned, so a hold point a write never reaches fails the test without waiting. One call
    // at a time: the one before must have been let go.
    bool Start(std::function<void()> call);
    // Lets held calls go; further calls pass the hold point.
    void Release();
    // Release, then waits until the call that Start began has returned.
    void Finish();

  private:
    std::thread started_;
};

}  // namespace platform
