// Reading the service's tuning properties: a key with the default text used when it is unset,
// converted as atoi or atof would (leading blanks allowed, conversion stops at the first
// character that does not belong to the number, no number at all gives 0).
#pragma once

#include <string>

namespace android {
namespace durazozavid {

struct SystemProperty {
    const char* key;
    const char* defaultText;
};

// The property's text, or its default text when unset.
std::string ReadPropertyText(const SystemProperty& property);
float ReadFloatProperty(const SystemProperty& property);  // atof of the text
int ReadIntProperty(const SystemProperty& property);      // atoi of the text

}  // namespace durazozavid
}  // namespace android
