#include "store_limits.h"

#include <string.h>

#include <algorithm>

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
// end may overlap the opening: "<!-->" and "<?>" are whole.
size_t SkipComment(const std::string& text, size_t at) {
    return SkipPast(text, at, "-->");
}
size_t SkipInstruction(const std::string& text, size_t at) {
    return SkipPast(text, at, "?>");
}

// Whether the parser goes on through byte c of a CDATA section. It reads the byte as a signed
// char and takes tab, line feed, carriage return and what is not below ' ': every byte of 0x80
// and above, and every other control character but DEL, ends the section.
bool CdataTakes(char c) {
    return c == '\t' || c == '\n' || c == '\r' || static_cast<signed char>(c) >= ' ';
}

// A CDATA section's end is looked for after its opening. The parser also ends a section at the
// first byte it does not take; it then steps over what it takes for "]]>" and reads on as
// markup, from text that was never a tag and may lie past the end of the buffer. The store
// writes no CDATA, so a section holding such a byte refuses the file.
size_t SkipCdata(const std::string& text, size_t at, XmlShape* shape) {
    for (size_t i = at + 9; i < text.size(); ++i) {
        if (StartsAt(text, i, "]]>")) return i + 2;
        if (!CdataTakes(text[i])) {
            shape->mishandled = true;
            return text.size();
        }
    }
    return text.size();
}

// Whether text ends within a character reference ("&#", "&#x" or "&#X" and digits). The parser
// reads a reference's digits up to the first byte that is not one, and takes the NUL at the end
// of the text for a digit: it reads on past the end.
bool EndsInReference(const std::string& text) {
    size_t hash = text.find_last_not_of("xX0123456789abcdefABCDEF");
    return hash != std::string::npos && hash > 0 && text.compare(hash - 1, 2, "&#") == 0;
}

// Whether text holds anything but blanks from `from` up to `to`.
bool HoldsNonBlank(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
    }
    return false;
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
    // The parser reads the text as a C string: it sees nothing after a NUL.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) return MeasureXml(text.substr(0, nul));
    XmlShape shape;
    size_t depth = 0;
    bool after_root = false;
    size_t text_from = 0;  // past the root's end tag: its name is no text after the root
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const void* next = memchr(text.data() + i, '<', size - i);
        size_t open = next == nullptr ? size : static_cast<const char*>(next) - text.data();
        // The parser refuses text after the root element, but keeps the node it made of it.
        if (after_root && HoldsNonBlank(text, std::max(i, text_from), open)) {
            shape.mishandled = true;
        }
        if (open == size) break;
        i = open;
        char kind = i + 1 < size ? text[i + 1] : '\0';
        if (kind == '/') {
            if (depth > 0 && --depth == 0) {
                after_root = true;
                size_t end = text.find('>', i);
                text_from = end == std::string::npos ? size : end + 1;
            }
            continue;
        }
        ++shape.nodes;
        if (StartsAt(text, i, "<!--")) {
            i = SkipComment(text, i);
        } else if (StartsAt(text, i, "<![CDATA[")) {
            if (after_root) shape.mishandled = true;  // kept as a text after the root is
            i = SkipCdata(text, i, &shape);
        } else if (kind == '?') {
            i = SkipInstruction(text, i);
        } else if (kind == '!') {
            shape.declaration = true;
            i = SkipDeclaration(text, i);
        } else {
            i = MeasureStartTag(text, i, &shape, &depth);
            if (depth == 0) after_root = true;
        }
    }
    if (EndsInReference(text)) shape.mishandled = true;
    return shape;
}

bool WithinStoreLimits(const std::string& text) {
    return text.size() <= kMaxStoreFileBytes && WithinStoreLimits(text.size(), MeasureXml(text));
}

bool WithinStoreLimits(size_t bytes, const XmlShape& shape) {
    return bytes <= kMaxStoreFileBytes && shape.nodes <= kMaxStoreNodes &&
           shape.attributes <= kMaxStoreAttributes && shape.depth <= kMaxStoreDepth &&
           !shape.declaration && !shape.mishandled;
}

}  // namespace mlcert
