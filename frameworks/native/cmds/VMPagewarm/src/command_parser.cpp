/*
 * Tokenise splits a command in place, Dispatch matches the first token against a table of rows and
 * calls that row's handler with the remaining tokens, and ServiceCommands supplies the table.
 */
#include "command_parser.h"

#include <string.h>

#include "prefetch_requests.h"

namespace preload {

int Tokenise(char* text, char** tokens, int max_tokens) {
    int count = 1;
    tokens[0] = text;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p != ' ') continue;
        *p = '\0';
        // Example: with max_tokens 2, "a b c" returns -1 at the second space.
        if (count == max_tokens) return -1;
        tokens[count++] = p + 1;
    }
    return count;
}

DispatchResult Dispatch(char** tokens, int count, const CommandRow* rows, int row_count) {
    for (int i = 0; i < row_count; ++i) {
        if (strcmp(tokens[0], rows[i].word) != 0) continue;
        // A matching word with the wrong count ends the search, and no later row is tried.
        if (count != rows[i].tokens) return DispatchResult::kCountMismatch;
        rows[i].handler(tokens + 1, count - 1);
        return DispatchResult::kDispatched;
    }
    return DispatchResult::kUnknownWord;
}

const CommandRow* ServiceCommands(int* row_count) {
    static const CommandRow kRows[] = {
        {"iop_start", 5, iop_perflock_ioprefetch_start},
        {"iop_record", 2, iop_perflock_ioprefetch_record},
    };
    *row_count = 2;
    return kRows;
}

}  // namespace preload
