// The store's measure against the parser it guards. The measure skips what it takes for the
// bodies of comments, instructions, CDATA sections and declarations; if it ends one later than
// ixml does, whatever ixml builds in between goes uncounted. Documents made of pieces of every
// such construct, whole, empty, broken and overlapping, at odd places among elements,
// attributes and text, find such a difference where a table of chosen cases would not.
#include <gtest/gtest.h>
#include <upnp/ixml.h>

#include <random>
#include <string>

#include "store_limits.h"
#include "xml_doc.h"

// ixml leaks the text or CDATA node it made after the root element when it then refuses the
// document; generated documents hold such text. The leak checker looks the list up by name, so
// the program must show it (the build hides symbols by default).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:ixmlDocument_createTextNodeEx\nleak:ixmlDocument_createCDATASectionEx\n";
}

namespace {

// What ixml built of the kinds the measure counts (it keeps no comment or instruction):
// elements and CDATA sections, the elements' attributes and their deepest nesting.
void AddBuilt(IXML_Node* parent, size_t depth, mlcert::XmlShape* built) {
    for (IXML_Node* node = parent->firstChild; node != nullptr; node = node->nextSibling) {
        if (node->nodeType == eCDATA_SECTION_NODE) ++built->nodes;
        if (node->nodeType != eELEMENT_NODE) continue;
        ++built->nodes;
        if (depth + 1 > built->depth) built->depth = depth + 1;
        for (IXML_Node* a = node->firstAttr; a != nullptr; a = a->nextSibling) {
            ++built->attributes;
        }
        AddBuilt(node, depth + 1, built);
    }
}

// Openings and endings of everything the measure skips, whole, empty, broken and overlapping,
// and the tags and text around them.
const char* const kPieces[] = {
    "<r>",
    "</r>",
    "<b/>",
    "<c x='1'>",
    "</c>",
    "<d y=\"2\" z='3'/>",
    "</e>",
    "</f >",
    "t",
    " ",
    "\n",
    "<",
    ">",
    "/",
    "/>",
    "</",
    "=",
    "\"",
    "'",
    "-",
    "--",
    "?",
    "]",
    "!",
    "&amp;",
    "<!--",
    "-->",
    "<!-->",
    "<!--->",
    "<!---->",
    "<!-- x -->",
    "<?",
    "?>",
    "<?>",
    "<?"
    "?>" /* split: not a trigraph */,
    "<?p",
    "<?p x?>",
    "<?xml ",
    "<?xml version=\"1.0\"?>",
    "<![CDATA[",
    "]]>",
    "<![CDATA[]]]>",
    "<![CDATA[x]]>",
    "<!",
    "<!E",
    "<!DOCTYPE r",
    "<!DOCTYPE r [",
    "]>",
    "<!DOCTYPE r \"",
    "<!DOCTYPE r>",
};
// What goes between the parts of a start tag.
const char* const kInTag[] = {" ", "g='4'", "h=\"5\"", "=", "\"", "'", "/"};
// Single characters of the same, so that pieces are also cut and joined anew.
const char kCharacters[] = "<>!-?[]CDAT/=\"' ab\n";

template <typename T, size_t N>
T Any(T (&choices)[N], std::mt19937* random) {
    return choices[(*random)() % N];
}

// A character, a piece, or a start tag whose parts any piece may cut.
std::string GeneratedPart(std::mt19937* random) {
    unsigned kind = (*random)() % 8;
    if (kind < 2) return std::string(1, kCharacters[(*random)() % (sizeof(kCharacters) - 1)]);
    if (kind < 6) return Any(kPieces, random);
    std::string tag = (*random)() % 2 ? "<e" : "<f";
    for (unsigned parts = (*random)() % 6; parts > 0; --parts) {
        tag += (*random)() % 2 ? Any(kInTag, random) : Any(kPieces, random);
    }
    const char* const ends[] = {">", "/>", ""};
    return tag + Any(ends, random);
}

// Parts bare, inside a root element, after a prolog, or inside a DOCTYPE before the root.
std::string GeneratedDocument(std::mt19937* random) {
    std::string document;
    unsigned frame = (*random)() % 4;
    if (frame == 1) document = "<r>";
    if (frame == 2) document = "<?xml version=\"1.0\"?><!-- c --><r a='1'>";
    if (frame == 3) document = "<!DOCTYPE r ";
    for (unsigned parts = 1 + (*random)() % 12; parts > 0; --parts) {
        document += GeneratedPart(random);
    }
    if (frame == 3) {
        document += "><r>";
        for (unsigned parts = (*random)() % 8; parts > 0; --parts) {
            document += GeneratedPart(random);
        }
    }
    if (frame != 0) document += "</r>";
    return document;
}

TEST(StoreLimits, MeasureIsNeverBelowWhatIxmlBuilds) {
    std::mt19937 random(20240607);
    int low = 0;
    for (int n = 0; n < 100000 && low < 10; ++n) {
        std::string document = GeneratedDocument(&random);
        mlcert::Document doc = mlcert::ParseXml(document);
        if (!doc) continue;
        mlcert::XmlShape built;
        AddBuilt(reinterpret_cast<IXML_Node*>(doc.get()), 0, &built);
        mlcert::XmlShape measured = mlcert::MeasureXml(document);
        if (measured.nodes < built.nodes || measured.depth < built.depth ||
            measured.attributes < built.attributes) {
            ++low;
            ADD_FAILURE() << document << "\nmeasured " << measured.nodes << " nodes, depth "
                          << measured.depth << ", " << measured.attributes
                          << " attributes; ixml built " << built.nodes << ", " << built.depth
                          << ", " << built.attributes;
        }
    }
}

}  // namespace
