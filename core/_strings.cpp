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

namespace {

// Where the bare name starts: after the last separator of either kind.
qsizetype bareNameStart(const QString &fileName)
{
    return std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')))
        + 1;
}

// The position of the bare name's extension dot in the whole name, or -1.
qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= bareNameStart(fileName) ? dot : -1;
}

} // namespace

QString BareFileName(const QString &fileName)
{
    return fileName.mid(bareNameStart(fileName));
}

QString UpperExtension(const QString &fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot).toUpper();
}

QString ChangeExtension(const QString &fileName, const QString &extension)
{
    const qsizetype dot = extensionDot(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

bool HasDirectoryPart(const QString &fileName)
{
    return bareNameStart(fileName) > 0;
}

QString WithSlashes(QString fileName)
{
    return fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString JoinPath(const QString &directory, const QString &name)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + QLatin1Char('/') + name;
}
