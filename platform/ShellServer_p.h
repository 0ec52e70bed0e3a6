#pragma once

// The frame of a shell request, shared by the server and client of each platform.

// A frame: the length of the request in bytes (4 bytes, little-endian), then the request as
// UTF-8 text. The server answers each request it took with one byte.
constexpr int LengthBytes = 4;
constexpr char Taken = 0x06;
