/*
 * Creates threads that each carry a control block with a cancellation flag, an eventfd and the
 * waker of the wait the thread is blocked in. The handle given to callers is that block's address
 * as an integer. Trampoline runs the entry with the block published in thread-local storage, where
 * cancellation checks and wait registrations find it. The block is freed by join or, for a
 * detached thread, by whichever of its end and the detach comes second, as decided by the atomic
 * exchanges on detach_state.
 */
#include <errno.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <new>

#include "oxel_osal_thread.h"
#include "thread_control.h"

namespace osal {
namespace {

thread_local ThreadControl* t_self = nullptr;

void* Trampoline(void* raw) {
    ThreadControl* control = static_cast<ThreadControl*>(raw);
    t_self = control;
    void* result = control->entry(control->argument);
    t_self = nullptr;
    // A detached thread releases its own control; otherwise join does.
    if (control->detach_state.exchange(2) == 1) {
        // Reached only when the detach came first (state 1). If the entry returns first, the state
        // becomes 2 and the later detach or join frees the block.
        close(control->cancel_fd);
        delete control;
    }
    return result;
}

ThreadControl* FromHandle(uint64_t handle) {
    return reinterpret_cast<ThreadControl*>(static_cast<uintptr_t>(handle));
}

}  // namespace

ThreadControl* CurrentThread() {
    return t_self;
}

bool CurrentThreadCancelled() {
    return t_self != nullptr && t_self->cancelled.load();
}

// Binds to the calling thread's block. On a thread not made by this layer the registration does
// nothing, so such waits are not woken by a cancel.
WaitRegistration::WaitRegistration(CancelWaker* waker) : self_(t_self) {
    if (self_ == nullptr) return;
    // Set under the same lock that cancel holds, so cancel sees either no waker or one that is
    // still registered.
    android::Mutex::Autolock lock(self_->lock);
    self_->waiting_on = waker;
}

WaitRegistration::~WaitRegistration() {
    if (self_ == nullptr) return;
    android::Mutex::Autolock lock(self_->lock);
    self_->waiting_on = nullptr;
}

}  // namespace osal

extern "C" {

uint32_t oxel_osal_thread_create(uint64_t* handle, oxel_osal_thread_entry entry, void* argument,
                                 uint32_t /*flags*/) {
    if (handle == nullptr || entry == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    auto* control = new (std::nothrow) osal::ThreadControl;
    if (control == nullptr) return OXEL_OSAL_ERROR_NO_MEMORY;
    control->entry = entry;
    control->argument = argument;
    // Non-blocking so that repeated cancel writes never stall, and close-on-exec so that the
    // descriptor does not pass into exec'd programs.
    control->cancel_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (control->cancel_fd < 0) {
        delete control;
        return OXEL_OSAL_ERROR_FAILURE;
    }
    int rc = pthread_create(&control->thread, nullptr, osal::Trampoline, control);
    if (rc != 0) {
        close(control->cancel_fd);
        delete control;
        // pthread_create reports its error in its return value rather than in errno, so the code
        // is copied into errno for callers.
        errno = rc;
        return OXEL_OSAL_ERROR_FAILURE;
    }
    *handle = reinterpret_cast<uintptr_t>(control);
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_thread_cancel(uint64_t handle) {
    osal::ThreadControl* control = osal::FromHandle(handle);
    if (control == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // The flag is stored before the wakeups, so a wait woken by the eventfd or the waker finds the
    // thread already marked cancelled.
    control->cancelled.store(true);
    uint64_t one = 1;
    ssize_t written = write(control->cancel_fd, &one, sizeof(one));
    (void)written;  // the counter only saturates; the fd stays readable either way
    // Holding the lock keeps the WaitRegistration destructor from removing the waker while it is
    // being called.
    android::Mutex::Autolock lock(control->lock);
    if (control->waiting_on != nullptr) control->waiting_on->WakeForCancel();
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_thread_join(uint64_t handle, void** result) {
    osal::ThreadControl* control = osal::FromHandle(handle);
    if (control == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // Joining the calling thread's own handle is refused before pthread_join would be asked to
    // wait for itself.
    if (control == osal::CurrentThread()) return OXEL_OSAL_ERROR_FAILURE;
    void* value = nullptr;
    int rc = pthread_join(control->thread, &value);
    if (rc != 0) {
        errno = rc;
        return OXEL_OSAL_ERROR_FAILURE;
    }
    if (result != nullptr) *result = value;
    // After a successful join the control is freed here, so the handle refers to nothing
    // afterwards.
    close(control->cancel_fd);
    delete control;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_thread_detach(uint64_t handle) {
    osal::ThreadControl* control = osal::FromHandle(handle);
    if (control == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // If pthread_detach fails, the state is left as it was and the block is not freed.
    int rc = pthread_detach(control->thread);
    if (rc != 0) {
        errno = rc;
        return OXEL_OSAL_ERROR_FAILURE;
    }
    if (control->detach_state.exchange(1) == 2) {  // it has already ended
        close(control->cancel_fd);
        delete control;
    }
    return OXEL_OSAL_SUCCESS;
}

void oxel_osal_thread_exit(void* result) {
    pthread_exit(result);
}

int oxel_osal_thread_is_cancelled(void) {
    // Also 0 on threads not made by this layer, since they have no control.
    return osal::CurrentThreadCancelled() ? 1 : 0;
}

}  // extern "C"
