// Log texts of the brain service's scheduler, sample delivery and per-app brain. Tools and tests
// match these lines exactly, so each text lives here once.
#pragma once

namespace android {
namespace durazozavid {
namespace msg {

// DURazozavid: resume, pause, death and the kernel module's perf_ready parameter.
constexpr char kSkipResume[] = "skip resume since disabled";
constexpr char kSkipPause[] = "skip pause since disabled";
constexpr char kSkipDied[] = "skip died since disabled";
constexpr char kDuplicateResume[] = "PID %d is alreay resumed, skip duplicate notification";
constexpr char kOnResume[] = "onResume with pid %d";
constexpr char kNoWorker[] = "[onResume] no available worker thread!!";
constexpr char kCreateBrain[] = "can't find pid %d in brain map, create Brain";
constexpr char kFoundBrain[] = "found exist Brain for %d";
constexpr char kOnPause[] = "onPause with pid %d";
constexpr char kPauseNoWorker[] = "[onPause] can't find worker thread, maybe already paused before";
constexpr char kOnDied[] = "onDied with pid %d";
constexpr char kPerfReadyOpenFail[] = "fail to open /sys/module/kestrel/parameters/perf_ready";
constexpr char kLooperPollError[] = "RenderThread Looper POLL_ERROR!";

// Dumpsys commands.
constexpr char kDumpsys[] = "dumpsys %s %s %s";
constexpr char kSkipSetParam[] = "skip set param since disabled";
constexpr char kBrainNotActive[] = "PID %d's brain is not active, skip apply param";
constexpr char kCommandSizeError[] = "[dumpsys] command size error %s";

// Observer, ThreadPool and WorkerThread.
constexpr char kObserverLoopStart[] = "Observer loop start! %d";
constexpr char kOpenDeviceFail[] = "open /dev/kt_ctl fail";
constexpr char kOpenDeviceSuccess[] = "open /dev/kt_ctl success";
constexpr char kRegisterListener[] = "registerListener %d";
constexpr char kUnregisterListener[] = "un-registerListener %d";
constexpr char kUpdateNotRunning[] = "update - not running";
constexpr char kBrainIsNull[] = "Brain is NULL";
constexpr char kWaitCond[] = "[WThread] wait cond_";
constexpr char kNotifiedCond[] = "[WThread] notified cond_";
constexpr char kSetBrainOnActive[] = "Error, try to setBrain on an active thread";
constexpr char kApplyConfigNoBrain[] = "fail to apply config, Brain is NULL";

// Brain.
constexpr char kIgnoreLongFrame[] = "[Brain] ignore InstructionPrediction at frameLength = %f";
constexpr char kPredictError[] = "error while inst predict";
constexpr char kBrainDestroyed[] = "~Brain";

// VelmoraBrain and main.
constexpr char kNotifyAppResume[] = "notifyAppResume %s %d";
constexpr char kNotifyAppPause[] = "notifyAppPause %s %d";
constexpr char kNotifyAppDied[] = "notifyAppDied %s %d";
constexpr char kNoInstance[] = "Can't create instance of VelmoraBrain, nullptr";

}  // namespace msg
}  // namespace durazozavid
}  // namespace android
