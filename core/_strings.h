#pragma once

#include <QString>

#include <array>

// Text helpers of the build-script reader. A blank is the character 32 only; tabs are not blanks.

// Drops leading blanks and keeps at most 999 characters from the first non-blank one on.
QString StripLeadingBlanks(const QString &text);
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
