#include "store_limits.h"

#include <string.h>

namespace mlcert {
namespace {

bool StartsAt(const std::string& text, size_t at, const char* with) {
    return text.compare(at, strlen(with), with) == 0;
}

// The index of the last character of the first `end` at or after `from`; the end of the text
// when there is none (the parser stops there with an error, so it builds nothing after it).
size_t SkipPast(const std::string& text, size_t from, const char* end) {
    size_t found = text.find(end, from);
    return found == std::string::npos ? text.size() : found + strlen(end) - 1;
}

// The parser looks for the end of a comment and of an instruction from their own '<', so the
// end may overlap the opening: "<!-->" and "<?>" are whole. A CDATA section's end is looked for
// after its opening.
size_t SkipComment(const std::string& text, size_t at) {
    return SkipPast(text, at, "-->");
}
size_t SkipInstruction(const std::string& text, size_t at) {
    return SkipPast(text, at, "?>");
}
size_t SkipCdata(const std::string& text, size_t at) {
    return SkipPast(text, at + 9, "]]>");
}

// A declaration ends where its '<' and '>' balance; only double quotes enclose a string.
size_t SkipDeclaration(const std::string& text, size_t at) {
    size_t open = 1;
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            i = text.find('"', i + 1);
            if (i == std::string::npos) break;
        } else if (text[i] == '<') {
            ++open;
        } else if (text[i] == '>' && --open == 0) {
            return i;
        }
    }
    return text.size();
}

// Measures the start tag whose '<' is at `at`; returns the index of its '>' (or of the
// character before a '<' that ends it early, which is then scanned again).
size_t MeasureStartTag(const std::string& text, size_t at, XmlShape* shape, size_t* depth) {
    if (++*depth > shape->depth) shape->depth = *depth;
    // Each '=' outside a quoted value is one attribute. A '<' inside a quoted value counts as
    // a node.
    char quote = '\0';
    char last = '\0';
    size_t i = at + 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quote != '\0') {
            if (c == quote) quote = '\0';
            if (c == '<') ++shape->nodes;
            continue;
        }
        if (c == '>') break;
        if (c == '<') {
            // The parser skips comments and instructions between the parts of a tag: the tag
            // goes on after them (and a '/' before one closes nothing).
            if (StartsAt(text, i, "<!--")) {
                ++shape->nodes;
                i = SkipComment(text, i);
            } else if (StartsAt(text, i, "<?")) {
                ++shape->nodes;
                i = SkipInstruction(text, i);
            } else {
                --i;
                break;
            }
            last = '\0';
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        if (c == '=') ++shape->attributes;
        last = c;
    }
    if (last == '/') --*depth;  // <name/> holds nothing
    return i;
}

}  // namespace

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
        if (StartsAt(text, i, "<!--")) {
            i = SkipComment(text, i);
        } else if (StartsAt(text, i, "<![CDATA[")) {
            i = SkipCdata(text, i);
        } else if (kind == '?') {
            i = SkipInstruction(text, i);
        } else if (kind == '!') {
            shape.declaration = true;
            i = SkipDeclaration(text, i);
        } else {
            i = MeasureStartTag(text, i, &shape, &depth);
        }
    }
    return shape;
}

bool WithinStoreLimits(const std::string& text) {
    return text.size() <= kMaxStoreFileBytes && WithinStoreLimits(text.size(), MeasureXml(text));
}

bool WithinStoreLimits(size_t bytes, const XmlShape& shape) {
    return bytes <= kMaxStoreFileBytes && shape.nodes <= kMaxStoreNodes &&
           shape.attributes <= kMaxStoreAttributes && shape.depth <= kMaxStoreDepth &&
           !shape.declaration;
}

}  // namespace mlcert
