#include "store_limits.h"

namespace mlcert {

XmlShape MeasureXml(const std::string& text) {
    XmlShape shape;
    size_t depth = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        if (text[i] != '<') continue;
        char kind = i + 1 < size ? text[i + 1] : '\0';
        if (kind == '/') {
            if (depth > 0) --depth;
            continue;
        }
        ++shape.nodes;
        // A comment, declaration or processing instruction: what it holds is scanned as text,
        // so markup hidden in it is counted too.
        if (kind == '!' || kind == '?') continue;
        if (++depth > shape.depth) shape.depth = depth;
        // The start tag up to its '>', each '=' outside a quoted value one attribute. A '<'
        // inside a quoted value counts as a node; one outside ends the tag and is scanned again.
        char quote = '\0';
        char last = '\0';
        for (++i; i < size; ++i) {
            char c = text[i];
            if (quote != '\0') {
                if (c == quote) quote = '\0';
                if (c == '<') ++shape.nodes;
                continue;
            }
            if (c == '>') break;
            if (c == '<') {
                --i;
                break;
            }
            if (c == '"' || c == '\'') quote = c;
            if (c == '=') ++shape.nodes;
            last = c;
        }
        if (last == '/') --depth;  // <name/> holds nothing
    }
    return shape;
}

bool WithinStoreLimits(const std::string& text) {
    if (text.size() > kMaxStoreFileBytes) return false;
    XmlShape shape = MeasureXml(text);
    return shape.nodes <= kMaxStoreNodes && shape.depth <= kMaxStoreDepth;
}

}  // namespace mlcert
