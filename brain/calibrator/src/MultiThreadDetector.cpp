/*
 * Decides whether the workload is multi-threaded from a sliding window of per-frame thread counts,
 * unless a user setting forces the answer. Update appends each frame's count and keeps
 * numberOfMultiThreadCounts_ equal to the number of queued entries of 2 or more. IsMultiThread is
 * true while any queued frame had two or more threads. SetIsMultiThread, called through the
 * settings centre, stores an override of 0 or 1, or -1 to clear it. All shared state is guarded by
 * mutex_.
 */
#include "MultiThreadDetector.h"

#include <stdexcept>

#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

MultiThreadDetector::MultiThreadDetector() {
    // Registered without holding mutex_: the action runs under the centre's lock and then takes
    // mutex_, so mutex_ must never be held while the centre's lock is taken.
    UserSettingsCenter::GetInstance()->RegisterUserSetting(
        "is_multi_thread", [this](const std::string& value) { SetIsMultiThread(value); }, this);
}

MultiThreadDetector::~MultiThreadDetector() {
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
}

void MultiThreadDetector::Update(const SystemInfo& info) {
    const int32_t threads = static_cast<int32_t>(info.GetNumberOfThreads());
    std::lock_guard<std::mutex> lock(mutex_);
    queueOfNumberOfThreads_.push_back(threads);
    if (threads >= 2) ++numberOfMultiThreadCounts_;
    // While EFPS is below 1, the queue is not trimmed, so it keeps growing and old multi-thread
    // frames keep counting.
    if (info.GetEFPS() < 1) return;
    while (queueOfNumberOfThreads_.size() > QUEUE_SIZE) {
        // Removing an entry of 2 or more lowers the count, keeping it equal to such entries still
        // queued.
        if (queueOfNumberOfThreads_.front() >= 2) --numberOfMultiThreadCounts_;
        queueOfNumberOfThreads_.pop_front();
    }
}

bool MultiThreadDetector::IsMultiThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // -1 means no override; 0 or 1 forces the answer.
    if (userSpecifiedIsMultiThread_ != -1) return userSpecifiedIsMultiThread_ != 0;
    return numberOfMultiThreadCounts_ > 0;
}

void MultiThreadDetector::SetIsMultiThread(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        userSpecifiedIsMultiThread_ = -1;
        AIS_LOGI("[MultiThreadDetector]\t Reset userSpecifiedIsMultiThread to %d", -1);
        return;
    }
    float target = 0.0f;
    ConvertStringToValue(value, target);
    // The negated test also rejects NaN. Any value from 0 to 1 passes, and 0.5 truncates to 0,
    // giving false.
    if (!(target >= 0.0f && target <= 1.0f)) {
        throw std::invalid_argument(
            std::string("\nError occur while MultiThreadDetector::SetIsMultiThread():\n") +
            "Invalid targetValue = " + value + "\n" + "\t The target value must be 0 or 1.\n" +
            "\t However:" + "\t\t after converted to int, targetValue = '" + ToString(target) +
            "'\n");
    }
    userSpecifiedIsMultiThread_ = static_cast<int32_t>(target);
    AIS_LOGI("[MultiThreadDetector]\t Set userSpecifiedIsMultiThread to %d",
             userSpecifiedIsMultiThread_);
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
