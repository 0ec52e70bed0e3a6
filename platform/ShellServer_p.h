#pragma once

// The answers of a shell server, shared by the server and client of each platform; the frame is
// in ShellRequests.h.

#include "ShellRequests.h"

// The server answers each request with one byte: taken, or not taken (the editor was busy, or
// the file could not be opened).
constexpr char Taken = 0x06;
constexpr char NotTaken = 0x15;
