// The shared runtime holds the whole static runtime (linked in whole); this file only gives
// the library a source of its own.
#include <hidl/HidlSupport.h>
