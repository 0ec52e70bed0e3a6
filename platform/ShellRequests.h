#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The shell requests' frames and texts, without sockets: what the server and the launcher
// share, and what the fuzz target and the tests run. docs/shell-requests.md describes them.

// A frame: the length of the request in bytes (4 bytes, little-endian), then the request.
constexpr int ShellLengthBytes = 4;
// A request larger than this is refused and its conversation ends.
constexpr int MaxShellRequestBytes = 64 * 1024;

// The frame of one request.
QByteArray ShellFrame(const QByteArray &request);

enum class ShellFrameResult {
    Whole, // a whole request was taken off the buffer
    Partial, // the buffer holds no whole frame yet
    TooLarge, // the frame declares more than a request may hold: the conversation ends
};
// Takes the first frame off the start of `buffer` into `request`.
ShellFrameResult TakeShellFrame(QByteArray &buffer, QByteArray &request);

// A request's lines: UTF-8 text split at LF, a CR before the LF dropped.
QStringList ShellRequestLines(const QByteArray &request);

// What a request asks of the editor.
struct TShellRequest
{
    bool opens = false; // its first line asks to open a file
    QString file; // that file, as the system's bytes decode (FileNameFromNative)
    QString refusal; // why the file is not opened; empty when it may be
    bool exit = false; // some line asks the editor to end
};
TShellRequest ParseShellRequest(const QStringList &lines);

// The launcher's request to open the file whose name has the system's bytes `nativePath`:
// "[FileOpenBytes("...")]" with every byte that is not printable ASCII, and "%", the double
// quote and the brackets, written as %XX, so any name arrives exactly and reads as nothing else.
QByteArray FileOpenRequest(const QByteArray &nativePath);
