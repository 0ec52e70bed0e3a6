// What went wrong with a file, in words that name the value at fault. The core's texts are kept
// as they are (the batch window shows them so); the value is added here from the file's own
// header bytes.

#include "Commands_p.h"

#include "core/Procs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace Cli {

namespace {

// The first bytes of a file, as many as it has up to `size`.
QByteArray headerBytes(const QString &fileName, qint64 size)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.read(size);
}

std::int32_t int32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<std::int32_t>(bytes.constData() + offset);
}

std::uint16_t uint16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + offset);
}

constexpr int BmpHeadersSize = 54;
constexpr int MatHeaderSize = 76;

// The BMP field behind a refusal of the header check.
QString bmpValue(const QString &fileName, const QString &field)
{
    const QByteArray header = headerBytes(fileName, BmpHeadersSize);
    if (header.size() < BmpHeadersSize)
        return QStringLiteral("the file is %1 bytes, shorter than the %2-byte BMP headers")
            .arg(header.size())
            .arg(BmpHeadersSize);
    if (field == QLatin1String("depth")) {
        if (uint16At(header, 26) != 1)
            return QStringLiteral("it has %1 colour planes").arg(uint16At(header, 26));
        return QStringLiteral("it has %1 bits per pixel").arg(uint16At(header, 28));
    }
    if (field == QLatin1String("width"))
        return QStringLiteral("it is %1 pixels wide; 1 to 1024 are allowed")
            .arg(int32At(header, 18));
    if (field == QLatin1String("height"))
        return QStringLiteral("it is %1 pixels high; 1 to 1024 are allowed")
            .arg(int32At(header, 22));
    return QStringLiteral("compression type %1").arg(int32At(header, 30));
}

// Why the header check of a MAT refused it, when the core's text gives no detail.
QString matHeaderValue(const QString &fileName)
{
    const QByteArray header = headerBytes(fileName, MatHeaderSize);
    if (header.size() < MatHeaderSize)
        return QStringLiteral("the file is %1 bytes, shorter than the %2-byte MAT header")
            .arg(header.size())
            .arg(MatHeaderSize);
    if (!header.startsWith("MAT "))
        return QStringLiteral("it does not begin with \"MAT \"");
    return QStringLiteral("its type is %1; 0 (colours) and 2 (textures) are known")
        .arg(int32At(header, 8));
}

QString matCelCount(const QString &fileName)
{
    const QByteArray header = headerBytes(fileName, MatHeaderSize);
    if (header.size() < 16)
        return {};
    return QStringLiteral("it declares %1").arg(int32At(header, 12));
}

enum class Value { OpenProblem, BmpDepth, BmpWidth, BmpHeight, BmpCompression, MatHeader, Cels };

struct KnownText
{
    const char *text;
    Value value;
};

// The core's texts (quiet and shown) that do not name the value at fault.
const std::array knownTexts {
    KnownText {"Cannot open file", Value::OpenProblem},
    KnownText {"File not found!", Value::OpenProblem},
    KnownText {"File not found", Value::OpenProblem},
    KnownText {"Error opening file", Value::OpenProblem},
    KnownText {"Error while opening file", Value::OpenProblem},
    KnownText {"Not a 256 colors BMP", Value::BmpDepth},
    KnownText {"Width must be a power of 2", Value::BmpWidth},
    KnownText {"The BMP width must be a power of 2", Value::BmpWidth},
    KnownText {"Height must be a power of 2", Value::BmpHeight},
    KnownText {"The BMP height must be a power of 2", Value::BmpHeight},
    KnownText {"Compressed BMP not supported", Value::BmpCompression},
    KnownText {"Compressed BMPs are not supported", Value::BmpCompression},
    KnownText {"Invalid MAT", Value::MatHeader},
    KnownText {"Not a valid MAT file!", Value::MatHeader},
    KnownText {"MATs with more than 30 cels are not supported.", Value::Cels},
};

QString valueOf(Value value, const QString &fileName)
{
    switch (value) {
    case Value::OpenProblem:
        return openProblem(fileName);
    case Value::BmpDepth:
        return bmpValue(fileName, QStringLiteral("depth"));
    case Value::BmpWidth:
        return bmpValue(fileName, QStringLiteral("width"));
    case Value::BmpHeight:
        return bmpValue(fileName, QStringLiteral("height"));
    case Value::BmpCompression:
        return bmpValue(fileName, QStringLiteral("compression"));
    case Value::MatHeader:
        return matHeaderValue(fileName);
    case Value::Cels:
        return matCelCount(fileName);
    }
    return {};
}

// The core's text with the value at fault in brackets, when the text is one that lacks it.
QString withValue(const QString &fileName, const QString &text)
{
    for (const KnownText &known : knownTexts) {
        if (text != QLatin1String(known.text))
            continue;
        const QString value = valueOf(known.value, fileName);
        if (value.isEmpty())
            return text;
        // "... supported (it declares 31)." but "File not found! (no such file)"
        if (text.endsWith(QLatin1Char('.')))
            return text.chopped(1) + QStringLiteral(" (") + value + QStringLiteral(").");
        return text + QStringLiteral(" (") + value + QLatin1Char(')');
    }
    return text;
}

} // namespace

QString openProblem(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? QStringLiteral("a link to nothing")
                                : QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return {};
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

QString readFailureReason(const QString &fileName, const QString &errorText,
                          const std::vector<CapturedMessage> &messages)
{
    if (!errorText.isEmpty())
        return withValue(fileName, errorText);
    QStringList texts;
    for (const CapturedMessage &message : messages) {
        if (!message.question)
            texts << withValue(fileName, message.text);
    }
    return texts.join(QStringLiteral("; "));
}

namespace {

// Runs a MAT reader with messages collected; on failure prints "FILE: reason".
template<typename Read> bool readReporting(Output &output, const QString &fileName, Read read)
{
    QString errorText;
    MessageCollector collector;
    const TReaderMessagesScope readerMessages(collector.sink());
    if (read(errorText))
        return true;
    QString reason = readFailureReason(fileName, errorText, collector.messages);
    if (reason.isEmpty())
        reason = QStringLiteral("not a MAT that can be read");
    output.error(failureLine(fileName, reason));
    return false;
}

} // namespace

bool readTexture(Output &output, TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    return readReporting(output, fileName, [&](QString &errorText) {
        return ReadMat(texture, fileName, true, errorText);
    });
}

bool readHeaders(Output &output, TMatHeaders &headers, const QString &fileName)
{
    return readReporting(output, fileName, [&](QString &errorText) {
        return ReadMatHeaders(headers, fileName, true, errorText);
    });
}

bool readPreview(Output &output, TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    return readReporting(output, fileName, [&](QString &errorText) {
        return ReadMatPreview(texture, fileName, true, errorText);
    });
}

} // namespace Cli
