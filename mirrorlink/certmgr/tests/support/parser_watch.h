// Watches what ixml reads and keeps of a text it parses, in a program built without a
// sanitizer (whose runtime would stand in front of the same calls and cannot see reads inside
// a library built without it). Linking parser_watch.cpp puts the program's own strdup, free
// and heap allocation calls in front of the C library's, for the whole program.
#pragma once

namespace mlcert_test {

// The next strdup, which ixml makes of the buffer it is handed, is a copy that ends at an
// inaccessible page: a read past the text's NUL faults. Texts up to kWatchedTextBytes long.
void PlaceNextCopyAtPageEnd();
constexpr unsigned long kWatchedTextBytes = 60 * 1024;

// Heap blocks allocated and not yet freed, in the whole program.
long LiveHeapBlocks();

}  // namespace mlcert_test
