#include "pause_points.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace mlcert {
namespace {

// The hook is called under a shared hold of the lock and replaced under an exclusive one, so
// that once SetPauseHook returns no thread is still inside the previous hook.
std::atomic<PauseHook> g_hook{nullptr};
void* g_context = nullptr;  // guarded by HookLock()

std::shared_mutex& HookLock() {
    static auto* lock = new std::shared_mutex;  // outlives static destructors
    return *lock;
}

}  // namespace

void SetPauseHook(PauseHook hook, void* context) {
    std::unique_lock<std::shared_mutex> hold(HookLock());
    g_context = context;
    g_hook.store(hook);
}

void ReachPausePoint(PausePoint point, uint32_t app_id) {
    if (g_hook.load() == nullptr) return;
    std::shared_lock<std::shared_mutex> hold(HookLock());
    if (PauseHook hook = g_hook.load()) hook(point, app_id, g_context);
}

}  // namespace mlcert
