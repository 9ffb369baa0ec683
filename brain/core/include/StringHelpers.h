// String helpers shared by the selector, the settings centre and the calibrator.
//
// ToString writes numbers as a default-formatted text stream does (6 significant digits for
// floating point, "inf", "nan", bools as 1/0). ConvertStringToValue reads one value the way a
// text stream does and raises std::invalid_argument with the settings protocol's text when
// nothing (or nothing in range) can be read. Split never yields a field for a text without a
// separator. All helpers are pure and thread-safe.
#pragma once

#include <cmath>
#include <cstddef>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace android {
namespace durazozavid {

// Value to text, for any arithmetic type (int, unsigned long, float, double, bool, ...).
template <typename T>
typename std::enable_if<std::is_arithmetic<T>::value, std::string>::type ToString(const T& value) {
    if constexpr (std::is_floating_point<T>::value) {
        // A stream would print a NaN with its sign bit as "-nan"; the texts always say "nan".
        if (std::isnan(value)) return "nan";
    }
    std::ostringstream out;
    out << value;
    return out.str();
}

template <typename A, typename B>
std::string ToString(const std::pair<A, B>& item) {
    return "(" + ToString(item.first) + ", " + ToString(item.second) + ")";
}

// Items per line of the lists in the calibrator's dumps.
constexpr size_t kDumpItemsPerLine = 10;

// The list format of debug dumps: "\t[\n\t  " items separated by ", ", a "\n\t  " after every
// itemsPerLine-th item that is not the last (0: no breaks), then "\n\t]\n".
template <typename Container>
std::string ListToString(const Container& items, size_t itemsPerLine) {
    std::string text = "\t[\n\t  ";
    size_t k = 0;
    const size_t n = items.size();
    for (const auto& item : items) {
        ++k;
        text += ToString(item);
        if (k != n) {
            text += ", ";
            if (itemsPerLine != 0 && k % itemsPerLine == 0) text += "\n\t  ";
        }
    }
    text += "\n\t]\n";
    return text;
}

template <typename K, typename V>
std::string ToString(const std::map<K, V>& items, size_t itemsPerLine) {
    return ListToString(items, itemsPerLine);
}
template <typename T>
std::string ToString(const std::deque<T>& items, size_t itemsPerLine) {
    return ListToString(items, itemsPerLine);
}
template <typename T>
std::string ToString(const std::vector<T>& items, size_t itemsPerLine) {
    return ListToString(items, itemsPerLine);
}

// Text to value for int, bool, float and size_t; see the header comment. Unsigned targets refuse
// a leading '-' (a stream would wrap "-1" to the largest value). The target is left untouched
// when an error is raised.
void ConvertStringToValue(const std::string& sourceString_, int& targetValue_);
void ConvertStringToValue(const std::string& sourceString_, bool& targetValue_);
void ConvertStringToValue(const std::string& sourceString_, float& targetValue_);
void ConvertStringToValue(const std::string& sourceString_, size_t& targetValue_);

// The invalid-argument text of ConvertStringToValue for this source text.
std::string ConversionErrorText(const std::string& sourceString);

// Appends to `fields` the pieces of `text` between `separator`s; appends nothing when the text
// holds no separator. The array is not cleared first.
void Split(std::string text, char separator, std::vector<std::string>& fields);

// The key of the largest value (smallest key among equal largest values). Raises
// std::out_of_range for an empty dictionary.
template <typename DictionaryType>
typename DictionaryType::key_type GetKeyOfMaxValue(const DictionaryType& dictionary_) {
    if (dictionary_.empty()) {
        throw std::out_of_range(
            "\nError occur in GetKeyOfMaxValue(const DictionaryType& dictionary_):\n"
            "\t The input Dictionary may be Empty!");
    }
    auto best = dictionary_.begin();
    for (auto it = dictionary_.begin(); it != dictionary_.end(); ++it) {
        if (it->second > best->second) best = it;
    }
    return best->first;
}

}  // namespace durazozavid
}  // namespace android
