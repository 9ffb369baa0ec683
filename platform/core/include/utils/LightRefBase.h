// LightRefBase lives with RefBase; this header is kept for callers that include it alone.
#pragma once

#include <utils/RefBase.h>
