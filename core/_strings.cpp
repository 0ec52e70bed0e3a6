#include "_strings.h"

#include <QStringList>

#include <algorithm>
#include <climits>

namespace {

constexpr QChar Blank = QLatin1Char(' ');
// A stripped text is cut to this many characters, so one hostile line cannot grow a key or a
// file name without bound.
constexpr qsizetype MaxStrippedLength = 999;

} // namespace

QString StripLeadingBlanks(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == Blank)
        ++first;
    return text.mid(first, MaxStrippedLength);
}

QString StripTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == Blank)
        --end;
    return text.left(end);
}

QString StripBlanks(const QString &text)
{
    return StripLeadingBlanks(StripTrailingBlanks(text));
}

QString FirstColonToEquals(const QString &text)
{
    QString result = text;
    const qsizetype colon = result.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        result[colon] = QLatin1Char('=');
    return result;
}

void SplitKeyValue(const QString &line, QString &key, QString &value)
{
    // Only the first colon becomes the separator, so "FILENAME: C:\x.mat" keeps its drive colon.
    const QString text = FirstColonToEquals(line);
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        key.clear();
        value = StripBlanks(text);
        return;
    }
    key = StripBlanks(text.left(equals));
    value = StripBlanks(text.mid(equals + 1));
}

int SplitFields(const QString &line, std::array<QString, 5> &fields)
{
    for (QString &field : fields)
        field.clear();
    // A lone name is a whole file name, blanks and all.
    if (!line.contains(QLatin1Char('|'))) {
        fields[0] = line;
        return 1;
    }
    const QStringList parts = line.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(fields.size()); ++i)
        fields[std::size_t(i)] = StripBlanks(parts.at(i));
    return int(std::min<qsizetype>(parts.size(), INT_MAX));
}
