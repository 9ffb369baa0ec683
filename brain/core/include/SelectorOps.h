// The operations of the frequency selector that the frame-rate calibrator uses. The Selector
// implements them; the calibrator holds the selector through this interface (by reference, for
// the Selector's lifetime), so its stages can be tested against a stand-in.
//
// All calls come from the worker thread that runs the app's frames, except SetDdrMode, which also
// runs on the dumpsys binder thread through the settings centre.
#pragma once

#include <string>

#include "SelectorTypes.h"

namespace android {
namespace durazozavid {

class ISelectorOps {
  public:
    virtual ~ISelectorOps() = default;

    // The CPU level nearest above cpuFreq / scale-back parameter; levels come from the highest
    // cluster of the weight table. Returns cpuFreq unchanged when there is no level.
    virtual unsigned int ScaleBackCpuFreq(unsigned int cpuFreq) const = 0;
    // The modelled runtime in microseconds of `input` at `point`, or NaN when the weight table
    // has no entry for (cluster, cpu, ddr).
    virtual float CalculateRuntime_us(const CpuDdrInfo& point,
                                      const SelectorInput& input) const = 0;
    // A DDR mode as text: an integer >= 0, or a reset word for the default mode. Raises
    // std::invalid_argument (not a number) or std::domain_error (negative); nothing changes then.
    virtual void SetDdrMode(const std::string& value) = 0;
    // -1: no CPU request; 1: upper bound only; anything else: lock.
    virtual void ChangeCpuMode(int mode) = 0;
    // The time-out of every request, in microseconds; 0 selects the default 300000.
    virtual void SetLockPeriod(unsigned int period) = 0;
};

}  // namespace durazozavid
}  // namespace android
