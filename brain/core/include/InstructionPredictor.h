// The instruction predictor of a Brain: fed the measured instruction count of every usable frame,
// asked for the next frame's count before the frequency choice.
#pragma once

#include <utils/RefBase.h>

#include "PerfRecords.h"

namespace android {
namespace durazozavid {

class InstructionPredictor : public LightRefBase<InstructionPredictor> {
  public:
    // Feeds one measured value.
    virtual void Update(const long& value) = 0;
    // Forecasts the next value: 0 with the forecast in out, -1 when no table is trained yet.
    virtual int Predict(long& out) = 0;
    virtual ~InstructionPredictor() = default;
    // True once a trained table is in use.
    virtual bool HasPrediction() = 0;
    // Applies one "set_predictor" setting; always 0.
    virtual int ApplyConfig(const CONFIG_PARAM& param) = 0;
};

}  // namespace durazozavid
}  // namespace android
