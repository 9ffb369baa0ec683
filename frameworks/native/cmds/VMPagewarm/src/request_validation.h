// Checks on the text that arrives on the control socket before any of it
// reaches a path: package names and code paths.
#pragma once

#include <string>

namespace preload {

// True for a whole token of the form seg(.seg)*(:seg)?, each seg a letter
// followed by letters, digits or '_', at most 99 bytes in all.
bool IsValidPackageName(const char* pkg_name);

// Accepts an absolute code path free of "..", strictly below one of the app
// directories (/data/app, /system/app, /system/priv-app), and resolves it
// under the root. An existing path is made canonical and must still lie below
// the resolved app directory (no link out of it). False when refused.
bool ResolveCodePath(const char* code_path, std::string* resolved);

}  // namespace preload
