/*
 * Converts text to int, bool, float or size_t with stream extraction, and splits lines into
 * fields. Each failed conversion throws std::invalid_argument with a message built by
 * ConversionErrorText. Characters after the value are ignored.
 */
#include "StringHelpers.h"

#include <cctype>

namespace android {
namespace durazozavid {

std::string ConversionErrorText(const std::string& sourceString) {
    return "\n\nError occur while ConvertStringToValue():\n"
           "Cannot convert sourceString_ to targetValue_:\n"
           "\t sourceString_ = '" +
           sourceString + "'\n";
}

namespace {

// Reads one T from the start of the text as a stream does; trailing characters are ignored.
template <typename T>
void readLikeStream(const std::string& source, T& target) {
    std::istringstream in(source);
    T value{};
    in >> value;
    // The target is written only on success, so it keeps its old value when this throws.
    if (in.fail()) throw std::invalid_argument(ConversionErrorText(source));
    target = value;
}

// Stream extraction into an unsigned type accepts "-1" and wraps it, so a leading minus after
// blanks is rejected beforehand.
bool startsWithMinus(const std::string& source) {
    for (char c : source) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        return c == '-';
    }
    return false;
}

}  // namespace

void ConvertStringToValue(const std::string& sourceString_, int& targetValue_) {
    readLikeStream(sourceString_, targetValue_);
}

void ConvertStringToValue(const std::string& sourceString_, bool& targetValue_) {
    // Without boolalpha the stream accepts only the digits 0 and 1.
    readLikeStream(sourceString_, targetValue_);
}

void ConvertStringToValue(const std::string& sourceString_, float& targetValue_) {
    readLikeStream(sourceString_, targetValue_);
}

void ConvertStringToValue(const std::string& sourceString_, size_t& targetValue_) {
    if (startsWithMinus(sourceString_)) {
        throw std::invalid_argument(ConversionErrorText(sourceString_));
    }
    readLikeStream(sourceString_, targetValue_);
}

// Appends to fields. Text without the separator adds no fields at all, "a,b" adds "a" and "b", and
// "a," adds "a" and "".
void Split(std::string text, char separator, std::vector<std::string>& fields) {
    size_t start = 0;
    size_t pos = text.find(separator);
    if (pos == std::string::npos) return;
    while (pos != std::string::npos) {
        fields.push_back(text.substr(start, pos - start));
        start = pos + 1;
        pos = text.find(separator, start);
    }
    fields.push_back(text.substr(start));
}

}  // namespace durazozavid
}  // namespace android
