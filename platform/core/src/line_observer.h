// The source side of the line observer seam (<platform/line_observer.h>).
#pragma once

#include <string>

#include "platform/line_observer.h"

namespace platform {

// Hands line to the installed observer, if any.
void ObserveLine(LineSource source, const std::string& line);

}  // namespace platform
