#pragma once

#include "core/Message.h"

#include <QString>

// The little the command-line tool needs from the terminal; the OS calls stay here.

// True when standard input is an interactive terminal (not a pipe, a file or closed).
bool StandardInputIsTerminal();
// True when the open file `handle` (a C library descriptor) is an interactive terminal.
bool HandleIsTerminal(int handle);

// Asks a yes/no question on the terminal: writes the question and " [y/N] " to standard error and
// reads one line from standard input. "y" or "yes", in any case and with surrounding blanks,
// answers Yes; anything else, the end of input, or an input that is not a terminal answers No.
// A non-terminal input is never read, so a piped run cannot take a file's line as an answer.
MsgAnswer AskYesNoOnTerminal(const QString &question);
