#pragma once

#include <QString>

#include <array>

// Text helpers: the build-script reader's, and the file-name rules every part shares.

// ---- Script text: a blank is the character 32 only; tabs are not blanks ------------------

// The most characters StripLeadingBlanks keeps.
constexpr qsizetype MaxStrippedLength = 999;
// Drops leading blanks and keeps at most 999 characters from the first non-blank one on.
QString StripLeadingBlanks(const QString &text);
// How many characters the text holds from its first non-blank one to its last, uncut: more than
// MaxStrippedLength, and StripBlanks cuts it.
qsizetype StrippedLength(QStringView text);
QString StripTrailingBlanks(const QString &text);
// Trailing blanks, then leading blanks.
QString StripBlanks(const QString &text);
// Replaces the first ":" by "="; other colons stay.
QString FirstColonToEquals(const QString &text);
// "key: value" or "key = value" into stripped key and value; a line with neither ":" nor "="
// gives an empty key and the whole stripped line as value.
void SplitKeyValue(const QString &line, QString &key, QString &value);
// Cuts a line at every "|" into stripped fields and returns how many there are; only the first
// five are stored. A line without "|" is one field, unchanged (not stripped).
int SplitFields(const QString &line, std::array<QString, 5> &fields);

// ---- File names ----------------------------------------------------------------------------
// Names from scripts and from the host were often written on Windows, so "/" and "\" both
// separate directories, on every platform.

// The name without its directory.
QString BareFileName(const QString &fileName);
// The extension of the bare name in upper case, with its dot (".MAT"), or empty.
QString UpperExtension(const QString &fileName);
// What a file is, decided by the extension of its bare name in any case: ".mat", ".bmp",
// ".png", ".cws" (a build script), ".cmp" (a colour map); any other name, one without an
// extension or a name that only a folder's dot seems to give one is Other. A host item's
// leading ">" does not change its kind.
enum class TFileKind { Other, Mat, Bmp, Png, Script, ColorMap };
TFileKind KindOf(const QString &fileName);
// A BMP or a PNG: the images that become one-cel MATs.
bool IsImageKind(TFileKind kind);
// The kinds a conversion takes: MAT, build script, BMP, PNG.
bool IsConvertibleKind(TFileKind kind);
// The name with the extension of its bare name replaced by (or, without one, followed by)
// `extension`, which includes its dot.
QString ChangeExtension(const QString &fileName, const QString &extension);
// True when the name has a directory part (any separator at all).
bool HasDirectoryPart(const QString &fileName);
// Every "\" turned into "/", the separator Qt takes on every platform.
QString WithSlashes(QString fileName);
// The directory and the name with one "/" between them.
QString JoinPath(const QString &directory, const QString &name);

// Why a name read from a file or a request cannot be used as a file name: it holds a NUL, which
// would cut it where the system reads it, or another control character (C0 or DEL). Empty when
// it holds none.
QString FileNameProblem(const QString &fileName);
// A name as it is shown in a message: control characters as \n, \t, \r, \e or \xHH, and the
// bytes of a name that are no UTF-8 (FileNameFromNative) as \xHH, so that a name never breaks a
// line or reaches a terminal as a command.
QString DisplayFileName(const QString &fileName);
// A file name in a text the user reads: the platform's separators, DisplayFileName's escapes.
QString ShownFileName(const QString &fileName);

// A name as the system gives it, in bytes, and back. UTF-8 decodes as usual; each byte that is
// no part of valid UTF-8 becomes the lone surrogate U+DC80 + byte, which NativeFileName turns
// back into that byte, so that every name the system gives is used with its own bytes. On
// Windows these are QFile::decodeName and QFile::encodeName.
QString FileNameFromNative(const QByteArray &bytes);
QByteArray NativeFileName(const QString &fileName);
