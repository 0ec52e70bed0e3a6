/*
 * Frames, splits, parses and builds the text requests passed from the launcher to the running
 * editor. A sender wraps each request with ShellFrame. The receiver calls TakeShellFrame on its
 * growing buffer until it returns Partial, splits each whole request with ShellRequestLines, and
 * reads it with ParseShellRequest. That decides whether the first line opens a file and whether
 * any line asks to exit. FileOpenRequest writes the percent-encoded open request that
 * percentDecoded reads back.
 */
#include "ShellRequests.h"

#include "core/FileNames.h"

#include <QtEndian>

namespace {

const QString FileOpenStart = QStringLiteral("[FileOpen(");
const QString FileOpenBytesStart = QStringLiteral("[FileOpenBytes(\"");
const QString RequestEnd = QStringLiteral("\")]");
const QString ExitRequest = QStringLiteral("[Exit]");

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The bytes of a %XX-encoded text; false when it holds anything else than printable ASCII
// without '"', or a '%' not followed by two hexadecimal digits.
bool percentDecoded(QStringView text, QByteArray &bytes)
{
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'%') {
            // Both digits must lie inside the text: "%4" at the end is refused. "%2F" gives 2 * 16
            // + 15, the byte 0x2F.
            const int high = i + 2 < text.size() ? hexValue(text.at(i + 1).unicode()) : -1;
            const int low = i + 2 < text.size() ? hexValue(text.at(i + 2).unicode()) : -1;
            if (high < 0 || low < 0)
                return false;
            bytes += char(high * 16 + low);
            i += 2;
        } else if (c > 0x20 - 1 && c < 0x7F && c != u'"') {
            bytes += char(c);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray ShellFrame(const QByteArray &request)
{
    // For a 5-byte request the frame is 05 00 00 00, followed by the five bytes.
    QByteArray frame(ShellLengthBytes, '\0');
    qToLittleEndian<quint32>(quint32(request.size()), frame.data());
    return frame + request;
}

ShellFrameResult TakeShellFrame(QByteArray &buffer, QByteArray &request)
{
    if (buffer.size() < ShellLengthBytes)
        return ShellFrameResult::Partial;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData());
    // The declared length is checked before waiting for the body, so an oversized frame ends the
    // conversation at once instead of being buffered.
    if (length > quint32(MaxShellRequestBytes))
        return ShellFrameResult::TooLarge;
    if (buffer.size() - ShellLengthBytes < qsizetype(length))
        return ShellFrameResult::Partial;
    request = buffer.mid(ShellLengthBytes, length);
    buffer.remove(0, ShellLengthBytes + length);
    return ShellFrameResult::Whole;
}

QStringList ShellRequestLines(const QByteArray &request)
{
    QStringList lines = QString::fromUtf8(request).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

TShellRequest ParseShellRequest(const QStringList &lines)
{
    TShellRequest request;
    if (lines.isEmpty())
        return request;
    // Only the first line opens a file, and only when it starts exactly so.
    const QString &first = lines.first();
    if (first.startsWith(FileOpenBytesStart)) {
        request.opens = true;
        // The encoded name runs from the opening quote to the first quote followed by ")]". A
        // quote inside a name is sent as %22, so the first match found is the real end.
        const qsizetype end = first.indexOf(RequestEnd, FileOpenBytesStart.size());
        QByteArray bytes;
        if (end < 0
            || !percentDecoded(QStringView(first).mid(FileOpenBytesStart.size(),
                                                      end - FileOpenBytesStart.size()),
                               bytes))
            request.refusal = QStringLiteral("The request to open a file is damaged.");
        else
            request.file = FileNameFromNative(bytes);
    } else {
        // The older form, still sent by other programs: the text between the first two quotes.
        const qsizetype quote = first.indexOf(QLatin1Char('"'));
        // For [FileOpen("a.cel")] the text before the first quote matches, and the file is a.cel.
        // Without a closing quote the request still counts as opening, with an empty file name.
        if (quote >= 0 && first.left(quote) == FileOpenStart) {
            request.opens = true;
            const qsizetype closing = first.indexOf(QLatin1Char('"'), quote + 1);
            if (closing >= 0)
                request.file = first.mid(quote + 1, closing - quote - 1);
        }
    }
    if (request.opens && request.refusal.isEmpty()) {
        const QString problem = FileNameProblem(request.file);
        if (!problem.isEmpty())
            request.refusal = QStringLiteral("%1 cannot be opened: %2.")
                                  .arg(DisplayFileName(request.file), problem);
    }
    for (const QString &line : lines) {
        // "[Exit]" counts anywhere on any line, the first included, which is why FileOpenRequest
        // encodes brackets in names.
        if (line.contains(ExitRequest)) {
            request.exit = true;
            break;
        }
    }
    return request;
}

QByteArray FileOpenRequest(const QByteArray &nativePath)
{
    QByteArray request = "[FileOpenBytes(\"";
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : nativePath) {
        const auto byte = static_cast<unsigned char>(c);
        // Brackets too, so that no name reads as another request ("[Exit]").
        if (byte < 0x20 || byte >= 0x7F || c == '%' || c == '"' || c == '[' || c == ']') {
            request += '%';
            request += hex[byte >> 4];
            request += hex[byte & 15];
        } else {
            request += c;
        }
    }
    return request + "\")]";
}
