// Switch between the vector kernels and the per-pixel kernels. The vector
// kernels run by default; tests and the benchmark turn them off to exercise
// or measure the per-pixel path alone. The vector target itself is chosen at
// run time by the dispatch tables of the kernel files.
#pragma once

namespace mcv {

void SetVectorPath(bool enabled);
bool VectorPathEnabled();

// Name of the vector target the dispatch tables pick on this machine now.
const char* VectorTargetName();

}  // namespace mcv
