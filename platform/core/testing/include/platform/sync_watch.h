// Test hook: a program that links platform_sync_watch has its own fsync, rename and flock in
// front of the C library's, for the whole process. While a SyncWatch lives they record what was
// synced and renamed, in order, can fail the syncs of folders, and can hold a write at one
// point: the sync of its temporary file, its rename, or before it locks its temporary file. So
// a test can see what makes a write durable, and stop a write at the point where something
// beside it (a sweep of leftovers) could do harm. Outside a watch they only pass the call on.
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

    // One hold point at a time, until Release; a held call waits at most 20 s. The path is
    // what the descriptor names (as /proc/self/fd shows it), or what a rename moves from.
    // From now on an fsync of a regular file whose path contains `mark` waits before it syncs.
    void HoldFileSyncs(const std::string& mark);
    // From now on a rename from a path that contains `mark` waits before it renames.
    void HoldRenames(const std::string& mark);
    // From now on an flock that would wait for its lock (a writer's: no LOCK_NB) on a file whose
    // path contains `mark` waits before it locks. A sweep's LOCK_NB lock goes through.
    void HoldLocks(const std::string& mark);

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
