// Runtime threads that are fully started when their creator goes on.
#include <hidl/RuntimeThread.h>

#include <pthread.h>
#include <future>
#include <string>
#include <thread>

namespace android {
namespace hardware {
namespace details {

void startRuntimeThread(const char* name, std::function<void()> body) {
    std::promise<void> running;
    std::future<void> started = running.get_future();
    std::string threadName = std::string(name).substr(0, 15);
    std::thread([threadName, body = std::move(body), &running]() mutable {
        pthread_setname_np(pthread_self(), threadName.c_str());
        running.set_value();
        body();
    }).detach();
    started.wait();
}

}  // namespace details
}  // namespace hardware
}  // namespace android
