// The samples of a scenario as the handset simulator makes them, for tests and benchmarks that
// hand the same samples to the service again and again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <kestrel/kt_interface.h>

namespace brain_testing {

// Runs the simulator program `simPath` on the scenario text `scenario` (looping, unsteered: the
// stock governors, as fast as it goes) in a root of its own that holds the brain's table files,
// and returns the first `frames` samples it sent, in order. The caller's root is not touched.
// False with a message when the simulator could not run or made fewer samples.
bool RecordScenarioSamples(const std::string& simPath, const std::string& scenario, size_t frames,
                           std::vector<android::durazozavid::PERF_SAMPLE>* out, std::string* error);

}  // namespace brain_testing
