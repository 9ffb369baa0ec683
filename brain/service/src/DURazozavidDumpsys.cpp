// The dumpsys commands of the brain service: setting batches for the current brain, switching the
// service off and on, the log level and the five global switches.
#include "DURazozavid.h"

#include <cstdlib>

#include "ServiceMessages.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

namespace {

// A switch value is true exactly for the text "true".
bool SwitchValue(const std::string& text) {
    return text == "true";
}

}  // namespace

int DURazozavid::Dumpsys(const std::string& command, const std::string& firstArgument,
                         const std::string& secondArgument) {
    // The whole command runs under schedulerLock_, so the current brain cannot change while a
    // batch is applied or a switch restarts it; switchFlag and ApplyParamToCurrBrain take no lock
    // of their own and rely on this hold. Unknown commands return -1.
    Mutex::Autolock lock(schedulerLock_);
    AIS_LOGI(msg::kDumpsys, command.c_str(), firstArgument.c_str(), secondArgument.c_str());
    if (command == "batch_update_reset" || command == "batch_update") {
        // ApplyParamToCurrBrain reads currentBrain_ without checking it, so a missing brain is
        // turned away here.
        if (currentBrain_ == nullptr) return -1;
        // Copied because ParseCmd cuts its text down to the last field, and the argument is const.
        std::string text = firstArgument;
        return ApplyParamToCurrBrain(text, command == "batch_update_reset");
    }
    if (command == "disable") {
        NotifyKestrel(0);
        // Either value ends the current brain's session through OnDied below; nothing in this
        // command resumes it.
        const bool value = SwitchValue(firstArgument);
        disabled_.store(value);
        observer_->ByPassUpdate(value);
        if (currentBrain_ != nullptr)
            OnDied(currentBrain_->GetPid(), currentBrain_->GetPackageName());
        return 0;
    }
    if (command == "set_loglevel") {
        // atoi turns non-numeric text into 0.
        Utils::loglevel_.store(std::atoi(firstArgument.c_str()));
        return 0;
    }
    if (command == "set_debug") return switchFlag(Utils::debug_, firstArgument);
    if (command == "set_dumpfile") return switchFlag(Utils::dumpfile_, firstArgument);
    if (command == "set_noselect") return switchFlag(Utils::noselect_, firstArgument);
    if (command == "set_profile") return switchFlag(Utils::profile_, firstArgument);
    if (command == "set_observeonly") return switchFlag(Utils::observeonly_, firstArgument);
    return -1;
}

int DURazozavid::switchFlag(std::atomic<bool>& flag, const std::string& text) {
    const bool value = SwitchValue(text);
    // Setting a switch to the value it already has returns 0 without restarting the brain.
    if (flag.load() == value) return 0;
    flag.store(value);
    // While the service is on, the current brain is ended and resumed with the same pid and
    // package and no configs, so it starts again under the new switch.
    if (!disabled_.load() && currentBrain_ != nullptr) {
        // Pid and package are read before OnDied, so the resume call does not read currentBrain_
        // after it.
        const int pid = currentBrain_->GetPid();
        const std::string packageName = currentBrain_->GetPackageName();
        OnDied(pid, packageName);
        OnResumeWithConfig(pid, nullptr, packageName);
    }
    return 0;
}

int DURazozavid::ApplyParamToCurrBrain(std::string& text, bool reset) {
    if (disabled_.load()) {
        AIS_LOGI("%s", msg::kSkipSetParam);
        return -1;
    }
    ConfigParams configs;
    if (ParseCmd(text, configs) == -1) return -1;
    const int pid = currentBrain_->GetPid();
    const std::string packageName = currentBrain_->GetPackageName();
    // A reset restarts the brain with the parsed configs; otherwise they go to the live brain of
    // the worker lent to this pid, and only while that brain is active.
    if (reset) {
        OnDied(pid, packageName);
        OnResumeWithConfig(pid, &configs, packageName);
        return 0;
    }
    const sp<WorkerThread> worker = threadPool_->FindThread(pid);
    if (worker != nullptr && worker->IsBrainActive()) return worker->ApplyConfig(configs);
    AIS_LOGE(msg::kBrainNotActive, pid);
    return -1;
}

// Fields are taken in triples: "a,b,c,d,e,f" gives {a,b,c} and {d,e,f}; "a,b" gives -1, and the
// error log then shows only "b", since the text keeps only its last field.
int DURazozavid::ParseCmd(std::string& text, ConfigParams& out) {
    std::vector<std::string> fields;
    Split(text, ',', fields);
    // The text keeps only its last field.
    const size_t lastComma = text.rfind(',');
    if (lastComma != std::string::npos) text.erase(0, lastComma + 1);
    if (fields.size() % 3 != 0) {
        AIS_LOGE(msg::kCommandSizeError, text.c_str());
        return -1;
    }
    for (size_t i = 0; i < fields.size(); i += 3) {
        out.push_back(CONFIG_PARAM{fields[i], fields[i + 1], fields[i + 2]});
    }
    return 0;
}

}  // namespace durazozavid
}  // namespace android
