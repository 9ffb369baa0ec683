// libpreload.so is preload_core linked whole; its API is what the public
// headers mark with VENDOR_EXPORT.
#include "preload/preload.h"
