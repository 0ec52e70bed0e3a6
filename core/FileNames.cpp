/*
 * Text helpers for build-script lines, and the file-name rules the program shares. Script lines
 * are cut at blanks (the space character only), at the first colon or equals sign, or at each "|".
 * File names treat both "/" and "\" as separators, and an extension is looked for only in the bare
 * name. For messages, control characters and undecodable bytes in a name are shown as visible
 * escapes. Outside Windows, FileNameFromNative and NativeFileName map the system's bytes to a
 * QString and back without loss: each byte that is not valid UTF-8 is kept as a lone surrogate
 * from U+DC80 to U+DCFF.
 */
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace {

constexpr QChar Blank = QLatin1Char(' ');

} // namespace

QString StripLeadingBlanks(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == Blank)
        ++first;
    // The cut counts from the first non-blank character, so a 1,200-character line after 5 blanks
    // keeps 999 characters; StrippedLength tells a caller that a cut happened.
    return text.mid(first, MaxStrippedLength);
}

qsizetype StrippedLength(QStringView text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text.at(first) == Blank)
        ++first;
    while (end > first && text.at(end - 1) == Blank)
        --end;
    // Counts without the 999 cap: "  ab  " gives 2, and an all-blank text gives 0 because end
    // stops at first.
    return end - first;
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
    // Trailing blanks go first, so the 999-character cap applies to what remains: "  ab  " becomes
    // "  ab", then "ab".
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
    // With no separator, the whole line is the value and the key is cleared, so it never keeps a
    // value from an earlier call.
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
    // All five are cleared first, so fields past this line's count are empty and never left over
    // from an earlier line.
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
    // The count includes fields past the fifth, so a caller can tell when a line has too many:
    // "a|b|c|d|e|f" stores five fields and returns 6.
    return int(std::min<qsizetype>(parts.size(), INT_MAX));
}

namespace {

// Where the bare name starts: after the last separator of either kind.
qsizetype bareNameStart(const QString &fileName)
{
    // lastIndexOf gives -1 for an absent separator, so a name with neither starts at 0;
    // "a/b\c.mat" starts at 4, giving "c.mat".
    return std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')))
        + 1;
}

// The position of the bare name's extension dot in the whole name, or -1.
qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the bare name belongs to a directory: in "dir.v2/name" the dot at 3 lies before
    // the start at 7, so there is no extension.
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

TFileKind KindOf(const QString &fileName)
{
    const qsizetype dot = extensionDot(fileName);
    if (dot < 0)
        return TFileKind::Other;
    const QStringView extension = QStringView(fileName).mid(dot);
    static constexpr std::pair<QLatin1String, TFileKind> kinds[] = {
        {QLatin1String(".mat"), TFileKind::Mat},
        {QLatin1String(".bmp"), TFileKind::Bmp},
        {QLatin1String(".png"), TFileKind::Png},
        {QLatin1String(".cws"), TFileKind::Script},
        {QLatin1String(".cmp"), TFileKind::ColorMap},
    };
    for (const auto &[name, kind] : kinds) {
        if (extension.compare(name, Qt::CaseInsensitive) == 0)
            return kind;
    }
    return TFileKind::Other;
}

bool IsImageKind(TFileKind kind)
{
    return kind == TFileKind::Bmp || kind == TFileKind::Png;
}

bool IsConvertibleKind(TFileKind kind)
{
    return kind == TFileKind::Mat || kind == TFileKind::Script || IsImageKind(kind);
}

QString ChangeExtension(const QString &fileName, const QString &extension)
{
    const qsizetype dot = extensionDot(fileName);
    // "a/b.mat" with ".bmp" gives "a/b.bmp"; "dir.x/name" has no extension and gives
    // "dir.x/name.bmp".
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

QString FileNameProblem(const QString &fileName)
{
    for (const QChar c : fileName) {
        // NUL is tested on its own because its text names it. Otherwise the first control
        // character found is shown through DisplayFileName, so a tab reads as \t.
        if (c.unicode() == 0)
            return QStringLiteral("the name holds a NUL character");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("the name holds the control character %1")
                .arg(DisplayFileName(QString(c)));
    }
    return {};
}

QString DisplayFileName(const QString &fileName)
{
    QString shown;
    shown.reserve(fileName.size());
    const auto hex = [&shown](unsigned value) {
        // Two lowercase hex digits: 0x1F gives "\x1f".
        shown += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    };
    for (const QChar c : fileName) {
        const char16_t u = c.unicode();
        // Each character is taken alone. \n, \r, \t and ESC get short escapes. C0, DEL and the C1
        // range 0x80 to 0x9F show as \xHH. A byte that FileNameFromNative kept as U+DC00 plus the
        // byte shows as that byte, so U+DCE9 gives "\xe9".
        if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u == 0x1B)
            shown += QLatin1String("\\e");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            hex(u);
        else if (u >= 0xDC80 && u <= 0xDCFF)
            hex(u - 0xDC00);
        else
            shown += c;
    }
    return shown;
}

QString ShownFileName(const QString &fileName)
{
    return DisplayFileName(QDir::toNativeSeparators(fileName));
}

#if defined(Q_OS_WIN)
QString FileNameFromNative(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}

QByteArray NativeFileName(const QString &fileName)
{
    return QFile::encodeName(fileName);
}
#else
namespace {

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when none starts there.
int utf8SequenceAt(const unsigned char *bytes, qsizetype size, qsizetype at)
{
    const unsigned char lead = bytes[at];
    // ASCII is always one byte on its own.
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // C0 and C1 could only begin overlong two-byte forms, and F5 to FF would go past U+10FFFF, so
    // those leads fall to the final branch and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is invalid, so its bytes are kept one by one.
    if (at + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = bytes[at + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no valid UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString FileNameFromNative(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    qsizetype at = 0;
    while (at < size) {
        const int length = utf8SequenceAt(data, size, at);
        if (length == 0) {
            // Only bytes from 0x80 up can be invalid here, so the escape always lands in U+DC80 to
            // U+DCFF: the bytes 'a', 0xE9, 'b' give "a", U+DCE9, "b".
            name += QChar(char16_t(0xDC00 + data[at]));
            ++at;
        } else {
            name += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        }
    }
    return name;
}

QByteArray NativeFileName(const QString &fileName)
{
    QByteArray bytes;
    bytes.reserve(fileName.size());
    qsizetype start = 0;
    const qsizetype size = fileName.size();
    // The loop runs one past the end, so the last run of ordinary text is written when i reaches
    // size.
    for (qsizetype i = 0; i <= size; ++i) {
        // A low surrogate right after a high one is half of a real character and is encoded with
        // its pair; only a lone one is an escaped byte.
        const bool escaped = i < size && fileName.at(i).unicode() >= 0xDC80
                             && fileName.at(i).unicode() <= 0xDCFF
                             && !(i > 0 && fileName.at(i - 1).isHighSurrogate());
        if (i == size || escaped) {
            // Each run between escapes is encoded as UTF-8 in one piece, then the escaped byte
            // itself is added: "a", U+DCE9, "b" gives the bytes 'a', 0xE9, 'b'.
            bytes += QStringView(fileName).mid(start, i - start).toUtf8();
            if (escaped)
                bytes += char(fileName.at(i).unicode() - 0xDC00);
            start = i + 1;
        }
    }
    return bytes;
}
#endif
