// System-property change notification: components register callbacks, and
// report_sysprop_change() (called when the properties may have changed, for example by the
// HIDL notifySyspropsChanged method) runs them all.
#pragma once

namespace android {

typedef void (*sysprop_change_callback)(void);

// Registers cb; callbacks with a higher priority run first, equal ones in the order added.
// A callback is registered once per process.
void add_sysprop_change_callback(sysprop_change_callback cb, int priority);
// Runs every registered callback on the calling thread.
void report_sysprop_change();

}  // namespace android
