// What went wrong with a file, in words that name the value at fault: the core's text (the one
// the batch window shows) with the value from the error's fields where that text lacks it.

#include "Commands_p.h"

#include "core/Procs.h"

#include <algorithm>

namespace Cli {

namespace {

constexpr int BmpHeadersSize = 54;
constexpr int MatHeaderSize = 76;

// The value at fault that the core's text of this error does not name; empty when it names it.
QString valueAtFault(const TFileError &error, bool shown)
{
    using Code = TFileErrorCode;
    switch (error.Code) {
    case Code::MatOpenFailed:
    case Code::ImageOpenFailed:
    case Code::ScriptOpenFailed:
    case Code::ArchiveOpenFailed:
        return IsMissingFile(error) && !error.Reason.isEmpty() ? error.Reason : QString();
    case Code::MatNotMat:
        if (error.Found < MatHeaderSize)
            return QStringLiteral("the file is %1 bytes, shorter than the %2-byte MAT header")
                .arg(error.Found)
                .arg(MatHeaderSize);
        return QStringLiteral("it does not begin with \"MAT \"");
    case Code::MatBadType:
        return QStringLiteral("its type is %1; 0 (colours) and 2 (textures) are known")
            .arg(error.Found);
    case Code::MatTooManyCels:
        // The quiet text names the count already.
        return shown ? QStringLiteral("it declares %1").arg(error.Count) : QString();
    case Code::ImageNotIndexed:
        if (!error.Reason.isEmpty())
            return {};
        if (error.Size >= 0)
            return QStringLiteral("the file is %1 bytes, shorter than the %2-byte BMP headers")
                .arg(error.Size)
                .arg(BmpHeadersSize);
        if (error.Other != 1)
            return QStringLiteral("it has %1 colour planes").arg(error.Other);
        return QStringLiteral("it has %1 bits per pixel").arg(error.Found);
    case Code::ImageCompressed:
        return QStringLiteral("compression type %1").arg(error.Found);
    default:
        return {};
    }
}

} // namespace

QString readFailureReason(const TFileError &error, bool shown)
{
    if (!error.isError())
        return {};
    // The batch window's status text, or the box when the run showed its errors; the box of an
    // error that has no status text (memory).
    QString text = shown ? ErrorBox(error).Text : StatusText(error);
    if (text.isEmpty())
        text = ErrorBox(error).Text;
    const QString value = valueAtFault(error, shown);
    if (value.isEmpty() || text.isEmpty())
        return text;
    // "... supported (it declares 31)." but "File not found! (no such file)"
    if (text.endsWith(QLatin1Char('.')))
        return text.chopped(1) + QStringLiteral(" (") + value + QStringLiteral(").");
    return text + QStringLiteral(" (") + value + QLatin1Char(')');
}

QString messagesReason(const std::vector<CapturedMessage> &messages)
{
    QStringList texts;
    for (const CapturedMessage &message : messages) {
        if (!message.question)
            texts << message.text;
    }
    return texts.join(QStringLiteral("; "));
}

bool declinedQuestion(const std::vector<CapturedMessage> &messages)
{
    return std::any_of(messages.begin(), messages.end(), [](const CapturedMessage &message) {
        return message.question && !message.answeredYes;
    });
}

bool readReporting(Output &output, const QString &fileName, const TReadResult &read,
                   const QString &fallback)
{
    if (read)
        return true;
    QString reason = readFailureReason(read.Error, false);
    if (reason.isEmpty())
        reason = fallback;
    output.error(failureLine(fileName, reason));
    return false;
}

namespace {

const QString NotAMat = QStringLiteral("not a MAT that can be read");

} // namespace

bool readTexture(Output &output, TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    return readReporting(output, fileName, ReadMat(texture, fileName), NotAMat);
}

bool readHeaders(Output &output, TMatHeaders &headers, const QString &fileName)
{
    return readReporting(output, fileName, ReadMatHeaders(headers, fileName), NotAMat);
}

bool readIndexUse(Output &output, TMatHeaders &headers, std::array<TIndexSet, MaxCels> &used,
                  const QString &fileName)
{
    return readReporting(output, fileName, ReadMatIndexUse(headers, used, fileName), NotAMat);
}

bool readPreview(Output &output, TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    return readReporting(output, fileName, ReadMatPreview(texture, fileName), NotAMat);
}

} // namespace Cli
