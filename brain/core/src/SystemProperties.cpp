/*
 * Reads a system property as text, a float or an int, using the property's own default text when
 * it is unset.
 */
#include "SystemProperties.h"

#include <cutils/properties.h>

#include <cstdlib>

namespace android {
namespace durazozavid {

std::string ReadPropertyText(const SystemProperty& property) {
    char value[PROPERTY_VALUE_MAX] = {};
    property_get(property.key, value, property.defaultText);
    return value;
}

float ReadFloatProperty(const SystemProperty& property) {
    // Non-numeric text reads as 0.
    return static_cast<float>(std::atof(ReadPropertyText(property).c_str()));
}

int ReadIntProperty(const SystemProperty& property) {
    return std::atoi(ReadPropertyText(property).c_str());
}

}  // namespace durazozavid
}  // namespace android
