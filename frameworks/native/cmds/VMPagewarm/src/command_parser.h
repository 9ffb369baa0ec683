// Splitting and dispatching of one control-socket command. Pure: the command
// thread reads the bytes, these functions decide.
#pragma once

namespace preload {

using CommandHandler = int (*)(char** args, int count);

struct CommandRow {
    const char* word;        // first token
    int tokens;              // token count including the word
    CommandHandler handler;  // gets the tokens after the word
};

// Splits `text` in place at every space up to its first zero byte. Two spaces
// give an empty token, a trailing space an empty last token. Returns the token
// count, or -1 when a space would start token max_tokens + 1.
int Tokenise(char* text, char** tokens, int max_tokens);

enum class DispatchResult { kUnknownWord, kCountMismatch, kDispatched };

// Calls the row whose word equals tokens[0] when the count matches.
DispatchResult Dispatch(char** tokens, int count, const CommandRow* rows, int row_count);

// The service's two commands.
const CommandRow* ServiceCommands(int* row_count);

}  // namespace preload
