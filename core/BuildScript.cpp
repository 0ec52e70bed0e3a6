// Build scripts: a texture as an editable text file plus one BMP per cel and level, and back.
// The format is described in docs/formats/cws.md.

#include "Procs.h"
#include "Procs_p.h"
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

using namespace ProcsInternal;

namespace {

const QString HeaderWord = QStringLiteral("CLWT");
const QString TransparentMark = QStringLiteral("T:");

// "<dir>/<base>-<cel>", the common stem of every BMP name of a script.
QString bmpStem(const QString &scriptFileName, int cel)
{
    const QFileInfo info(scriptFileName);
    return JoinPath(info.path(), info.completeBaseName() + QLatin1Char('-') + QString::number(cel));
}

// A bare name lies beside the script; a name with a directory part is used as written, so a
// relative one is taken from the current directory.
QString fieldFile(const QString &scriptDirectory, const QString &field)
{
    if (HasDirectoryPart(field))
        return WithSlashes(field);
    return JoinPath(scriptDirectory, field);
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A colour line as an integer: blanks, an optional sign, "$" for hexadecimal, then digits up to
// the first character that is none. Arithmetic wraps in 32 bits; only the low 8 bits are kept,
// and those do not depend on the wrap.
std::uint8_t colorOfLine(const QString &line)
{
    qsizetype i = 0;
    const qsizetype size = line.size();
    while (i < size && line.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < size && (line.at(i) == QLatin1Char('+') || line.at(i) == QLatin1Char('-'))) {
        negative = line.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < size && line.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < size; ++i) {
        const int digit = digitValue(line.at(i), base);
        if (digit < 0)
            break;
        value = value * std::uint32_t(base) + std::uint32_t(digit);
    }
    if (negative)
        value = 0u - value;
    return std::uint8_t(value & 0xFF);
}

// Reads a script line by line; CR LF and LF both end a line, and the last line ending does not
// start another line. The bytes go through one buffer and every line is decoded into the string
// the caller keeps, so a script of many lines costs no allocation per line; a line is read with
// a bound, so a huge one never sits in memory whole.
class ScriptLines
{
public:
    enum Result { Line, End, TooLong };

    explicit ScriptLines(QFile &file)
        : m_file(file)
        , m_buffer(Bound + ChunkSize, Qt::Uninitialized)
    { }

    Result next(QString &line)
    {
        qsizetype length = lineLength();
        if (length < 0 && !m_atEnd) {
            fill();
            length = lineLength();
        }
        qsizetype consumed = length + 1;
        if (length < 0) {
            // No line ending within the bound: the last line of the file, or one too long.
            length = m_end - m_begin;
            if (length == 0)
                return End;
            consumed = length;
            if (!m_atEnd || length >= Bound) {
                ++m_number;
                return TooLong;
            }
        }
        ++m_number;
        const char *const bytes = m_buffer.constData() + m_begin;
        m_begin += consumed;
        if (length > 0 && bytes[length - 1] == '\r')
            --length;
        if (length > MaxScriptLineLength)
            return TooLong;
        // A line of ASCII, as nearly all are, is put in place into a string that held a line as
        // long before; any other keeps every byte of a name as the system gave it.
        const auto ascii = [](unsigned char c) { return c < 0x80; };
        if (std::all_of(bytes, bytes + length, ascii)) {
            line.resize(length);
            QChar *const to = line.data();
            for (qsizetype i = 0; i < length; ++i)
                to[i] = QLatin1Char(bytes[i]);
        } else {
            line = FileNameFromNative(QByteArray(bytes, length));
        }
        return Line;
    }

    int number() const { return m_number; }

private:
    // The longest line with its CR LF.
    static constexpr qsizetype Bound = MaxScriptLineLength + 2;
    static constexpr qsizetype ChunkSize = 64 * 1024;

    // The length of the next line without its LF, when its LF lies in the buffer within the
    // bound; else -1.
    qsizetype lineLength() const
    {
        const qsizetype span = std::min(m_end - m_begin, Bound);
        const char *const from = m_buffer.constData() + m_begin;
        const void *const newline = std::memchr(from, '\n', std::size_t(span));
        return newline ? static_cast<const char *>(newline) - from : -1;
    }

    // Moves what is left to the front and reads until the buffer is full or the file ends (a
    // read error ends it just the same).
    void fill()
    {
        char *const data = m_buffer.data();
        std::memmove(data, data + m_begin, std::size_t(m_end - m_begin));
        m_end -= m_begin;
        m_begin = 0;
        while (m_end < m_buffer.size()) {
            const qint64 got = m_file.read(data + m_end, m_buffer.size() - m_end);
            if (got <= 0) {
                m_atEnd = true;
                return;
            }
            m_end += qsizetype(got);
        }
    }

    QFile &m_file;
    QByteArray m_buffer;
    qsizetype m_begin = 0; // the bytes read and not yet taken
    qsizetype m_end = 0;
    bool m_atEnd = false;
    int m_number = 0;
};

// What a line before the section names, by its key as SplitKeyValue finds it: the text before
// the first ":" or "=", without blanks around it.
enum class LineKey { Other, FileName, Colors, Textures };

// Where a line's key ends: its first ":" or "="; the line's size when it has neither.
qsizetype separatorOf(QStringView line)
{
    qsizetype separator = 0;
    while (separator < line.size() && line[separator] != u':' && line[separator] != u'=')
        ++separator;
    return separator;
}

LineKey keyOfLine(QStringView line)
{
    const qsizetype separator = separatorOf(line);
    if (separator == line.size())
        return LineKey::Other;
    QStringView key = line.left(separator);
    while (!key.isEmpty() && key.front() == u' ')
        key = key.mid(1);
    while (!key.isEmpty() && key.back() == u' ')
        key.chop(1);
    if (key == u"FILENAME")
        return LineKey::FileName;
    if (key == u"COLORS")
        return LineKey::Colors;
    if (key == u"TEXTURES")
        return LineKey::Textures;
    return LineKey::Other;
}

// The script being read, and where its refusals go.
struct ScriptSource
{
    QString fileName;
    QString directory; // where bare file names are looked for
    QString name; // the script's file name without directory, for messages
    bool quiet = false; // the first line is taken as the header whatever it holds
    TFileError *error = nullptr;
    qint64 maxImagePixels = MaxScriptImagePixels; // what its distinct images may hold together
};

// A refusal, into the source's error.
void report(const ScriptSource &source, TFileErrorCode code, const QString &reason = {})
{
    if (!source.error)
        return;
    source.error->Code = code;
    source.error->FileName = source.fileName;
    source.error->Reason = reason;
}

// One cel line of a texture section.
struct CelLine
{
    bool transparent = false;
    int count = 0;
    std::array<QString, MaxLevels> files; // as they are looked for
};

// Why the reading ends before the end of the script, and at which cel.
struct Stop
{
    int cel = 0; // 0: the script was read to its end
    TFileErrorCode code = TFileErrorCode::ScriptRefused;
    QString text;

    void at(int atCel, const QString &why, TFileErrorCode refusal = TFileErrorCode::ScriptRefused)
    {
        if (cel != 0 && cel <= atCel)
            return; // an earlier stop stands
        cel = atCel;
        text = why;
        code = refusal;
    }
};

// What a script says, read without touching any image.
struct ScriptPlan
{
    enum class Section { None, Colors, Textures } section = Section::None;
    bool namesMat = false;
    QString matName; // the FILENAME value, "\" turned into "/"
    qsizetype matNameLength = 0; // the value's length before stripping cut it
    std::vector<std::uint8_t> colors;
    std::vector<CelLine> cels;
    Stop stop;

    int celCount() const { return int(section == Section::Colors ? colors.size() : cels.size()); }
};

// Reads the texture cel line `line` (the script's line `lineNumber`) into `cel`; false, with the
// stop set, when it names more files than a cel has levels.
bool planTextureCel(const QString &line, int lineNumber, int celNumber, const ScriptSource &source,
                    CelLine &cel, Stop &stop)
{
    QString rest = line;
    cel.transparent = rest.startsWith(TransparentMark);
    if (cel.transparent)
        rest.remove(0, TransparentMark.size());
    // Counted before the line is cut up, so a line of many "|" costs nothing.
    const qsizetype count = rest.count(QLatin1Char('|')) + 1;
    if (count > MaxLevels) {
        stop.at(celNumber,
                QStringLiteral("Line %1 of %2 names %3 files; a cel has at most 4 mipmap levels.")
                    .arg(lineNumber)
                    .arg(source.name)
                    .arg(count));
        return false;
    }
    // A name stripping would cut is refused: the file read would be another.
    if (count > 1) {
        for (const QStringView field : QStringView(rest).split(u'|')) {
            if (const qsizetype length = StrippedLength(field); length > MaxStrippedLength) {
                stop.at(celNumber, QStringLiteral("Line %1 of %2 names a file of %3 characters, "
                                                  "more than the %4 a name may have.")
                                       .arg(QString::number(lineNumber), source.name,
                                            QString::number(length),
                                            QString::number(MaxStrippedLength)));
                return false;
            }
        }
    }
    std::array<QString, 5> fields;
    cel.count = SplitFields(rest, fields);
    for (int k = 0; k < cel.count; ++k) {
        // A name is used as the script wrote it, or not at all: a NUL would cut it elsewhere.
        const QString problem = FileNameProblem(fields[std::size_t(k)]);
        if (!problem.isEmpty()) {
            stop.at(celNumber, QStringLiteral("Line %1 of %2 names the file %3: %4.")
                                   .arg(QString::number(lineNumber), source.name,
                                        DisplayFileName(fields[std::size_t(k)]), problem));
            return false;
        }
        cel.files[std::size_t(k)] = fieldFile(source.directory, fields[std::size_t(k)]);
    }
    return true;
}

// Reads the script's lines. False when it cannot be read at all (it does not open, or its
// header word is wrong and the reader is not quiet), reported here.
bool readPlan(const ScriptSource &source, ScriptPlan &plan)
{
    QFile file(source.fileName);
    QString reason;
    if (!openRegularFile(file, reason)) {
        report(source, TFileErrorCode::ScriptOpenFailed, reason);
        return false;
    }
    ScriptLines lines(file);
    QString line;
    const auto tooLong = [&] {
        return QStringLiteral("Line %1 of %2 is longer than %3 characters.")
            .arg(lines.number())
            .arg(source.name)
            .arg(MaxScriptLineLength);
    };
    const ScriptLines::Result first = lines.next(line);
    // Quiet, the first line is taken as the header whatever it holds.
    if (!source.quiet && (first != ScriptLines::Line || StripBlanks(line) != HeaderWord)) {
        report(source, TFileErrorCode::ScriptNotScript);
        return false;
    }
    if (first == ScriptLines::TooLong) {
        plan.stop.at(1, tooLong());
        return true;
    }

    using Section = ScriptPlan::Section;
    QString nameLine; // the last FILENAME line, read for its value once the lines are over
    for (;;) {
        const ScriptLines::Result result = lines.next(line);
        if (result == ScriptLines::End)
            break;
        const int cel = plan.celCount() + 1;
        if (result == ScriptLines::TooLong) {
            plan.stop.at(cel, tooLong());
            break;
        }
        if (plan.section == Section::None) {
            switch (keyOfLine(line)) {
            case LineKey::FileName:
                plan.namesMat = true;
                line.swap(nameLine); // no copy: the next line is decoded into the other string
                break;
            case LineKey::Colors:
                plan.section = Section::Colors;
                break;
            case LineKey::Textures:
                plan.section = Section::Textures;
                break;
            case LineKey::Other:
                break;
            }
            continue;
        }
        // Every line after the section line is a cel line, an empty one too.
        if (cel > MaxCels) {
            plan.stop.at(cel, {}, TFileErrorCode::ScriptTooManyCels);
            break;
        }
        if (plan.section == Section::Textures) {
            CelLine celLine;
            if (!planTextureCel(line, lines.number(), cel, source, celLine, plan.stop))
                break;
            plan.cels.push_back(std::move(celLine));
        } else {
            plan.colors.push_back(colorOfLine(line));
        }
    }
    if (plan.namesMat) {
        QString key;
        QString value;
        SplitKeyValue(nameLine, key, value);
        plan.matName = WithSlashes(value);
        plan.matNameLength = StrippedLength(QStringView(nameLine).mid(separatorOf(nameLine) + 1));
    }
    return true;
}

// True when both names lead to one existing file, through links of any kind.
bool sameFile(const QString &a, const QString &b)
{
    const auto native = [](const QString &name) {
#ifdef Q_OS_WIN
        return std::filesystem::path(name.toStdWString());
#else
        return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
    };
    std::error_code error;
    return std::filesystem::equivalent(native(a), native(b), error) && !error;
}

// Why the script must not make its MAT at `target`, given the cel lines that name its images.
// Empty when it may.
QString matTargetProblem(const QString &scriptFileName, const QString &target,
                         const std::vector<CelLine> &cels)
{
    QString reason;
    if (KindOf(target) != TFileKind::Mat || BareFileName(target).size() <= 4) {
        reason = QStringLiteral("its name must end in .mat");
    } else if (sameFile(target, scriptFileName)) {
        reason = QStringLiteral("that is the script itself");
    } else {
        for (const CelLine &cel : cels) {
            for (int k = 0; k < cel.count && reason.isEmpty(); ++k) {
                if (sameFile(target, cel.files[std::size_t(k)]))
                    reason = QStringLiteral("that is its image %1")
                                 .arg(QDir::toNativeSeparators(cel.files[std::size_t(k)]));
            }
        }
        if (reason.isEmpty())
            reason = ReplaceRefusal(target);
    }
    if (reason.isEmpty())
        return {};
    return QStringLiteral("%1 cannot make the MAT %2: %3.")
        .arg(QFileInfo(scriptFileName).fileName(), QDir::toNativeSeparators(target), reason);
}

// Where the script's own MAT name points: beside the script when bare, else as written.
QString matTarget(const ScriptSource &source, const QString &matName)
{
    return HasDirectoryPart(matName) ? matName : JoinPath(source.directory, matName);
}

// An image file of the script, inspected or decoded once however often it is named.
struct ScriptImage
{
    qint64 width = 0;
    qint64 rows = 0;
    QImage image;
};

// Loads the texture cels of the plan into the texture, up to the plan's stop: the headers of
// every distinct file first (read alone, a few bytes each), so that a script whose images would
// need too much memory is refused before any is read whole, then each distinct file read and
// decoded once. False when the script is refused as a whole (reported here); a file that stops
// the reading moves the plan's stop.
bool loadTextureCels(TTexture &texture, ScriptPlan &plan, const ScriptSource &source)
{
    std::map<QString, ScriptImage> images; // by the file's canonical path
    const auto keyOf = [](const QString &file) {
        return QFileInfo(file).canonicalFilePath();
    };
    // The cels before the stop; a file that stops the reading moves it nearer.
    const auto beforeStop = [&plan](int c) {
        return c <= int(plan.cels.size()) && (plan.stop.cel == 0 || c < plan.stop.cel);
    };
    qint64 pixels = 0;
    for (int c = 1; beforeStop(c); ++c) {
        const CelLine &cel = plan.cels[std::size_t(c - 1)];
        for (int k = 0; k < cel.count; ++k) {
            const QString &name = cel.files[std::size_t(k)];
            CelImageLayout layout;
            QString reason;
            const BmpOpen opened = peekCelImage(name, layout, reason);
            if (opened != BmpOpen::Ok) {
                // A file that does not open ends the reading without a message box.
                plan.stop.at(c, reason,
                             opened == BmpOpen::Refused ? TFileErrorCode::ScriptRefused
                                                        : TFileErrorCode::ScriptImageMissing);
                break;
            }
            const auto [entry, added] = images.try_emplace(keyOf(name));
            if (added) {
                entry->second.width = layout.width();
                entry->second.rows = layout.rows();
                // peekCelImage passes no side above MaxImageSide: at most 120 images of 2^24
                // pixels, far from what 64 bits hold.
                pixels += layout.pixelCount();
            }
        }
    }
    if (pixels > source.maxImagePixels) {
        const auto megabytes = [](qint64 bytes) {
            return (bytes + (1 << 20) - 1) >> 20;
        };
        report(source, TFileErrorCode::ScriptRefused,
               QStringLiteral("The images of %1 hold %2 MB of pixels; a script may use at most "
                              "%3 MB.")
                   .arg(source.name)
                   .arg(megabytes(pixels))
                   .arg(megabytes(source.maxImagePixels)));
        if (source.error) {
            source.error->Found = pixels;
            source.error->Count = source.maxImagePixels;
        }
        return false;
    }

    for (int c = 1; beforeStop(c); ++c) {
        const CelLine &line = plan.cels[std::size_t(c - 1)];
        TCel &cel = texture.cel(c);
        cel.Transparent = line.transparent;
        texture.LevelCount = std::uint8_t(line.count);
        for (int k = 0; k < line.count; ++k) {
            const QString &name = line.files[std::size_t(k)];
            ScriptImage &entry = images[keyOf(name)];
            if (entry.image.isNull()) {
                QByteArray bytes;
                CelImageLayout layout;
                QString reason;
                BmpOpen opened = openCelImage(name, bytes, layout, reason);
                // The file was measured above; one that changed since is not trusted.
                if (opened == BmpOpen::Ok
                    && (layout.width() != entry.width || layout.rows() != entry.rows)) {
                    reason = QStringLiteral("%1 changed while the script was read.")
                                 .arg(QDir::toNativeSeparators(name));
                    opened = BmpOpen::Refused;
                }
                // A file that vanished ends the reading silently, as one that never opened.
                const bool silent = opened == BmpOpen::CannotOpen;
                if (opened != BmpOpen::Ok
                    || !decodeCelImage(name, bytes, layout, entry.image, reason)) {
                    plan.stop.at(c, reason,
                                 silent ? TFileErrorCode::ScriptImageMissing
                                        : TFileErrorCode::ScriptRefused);
                    return true;
                }
            }
            cel.level(k + 1) = entry.image;
        }
        cel.OwnPalette = true;
    }
    return true;
}

} // namespace

QString ScriptMatTargetProblem(const QString &scriptFileName, const QString &target)
{
    const QFileInfo info(scriptFileName);
    const ScriptSource source {scriptFileName, info.path(), info.fileName(), true, nullptr};
    ScriptPlan plan;
    readPlan(source, plan);
    return matTargetProblem(scriptFileName, target, plan.cels);
}

bool ReadScriptFileNames(const QString &fileName, QString &matFileName,
                         QStringList &imageFileNames)
{
    const QFileInfo info(fileName);
    const ScriptSource source {fileName, info.path(), info.fileName(), true, nullptr};
    ScriptPlan plan;
    if (!readPlan(source, plan))
        return false;
    matFileName = plan.matName;
    for (const CelLine &cel : plan.cels) {
        for (int k = 0; k < cel.count; ++k)
            imageFileNames << cel.files[std::size_t(k)];
    }
    return true;
}

qint64 ScriptImagePixels(const TMatHeaders &headers)
{
    if (headers.Kind != mkTexture)
        return 0;
    qint64 pixels = 0;
    for (int c = 1; c <= headers.CelCount; ++c) {
        for (int l = 1; l <= headers.LevelCount; ++l) {
            const QSize size = headers.cel(c).levelSize(l);
            pixels += qint64(size.width()) * size.height();
        }
    }
    return pixels;
}

void CelBmpName(const QString &scriptFileName, const QString &extension, int cel, QString &result)
{
    result = bmpStem(scriptFileName, cel) + extension;
}

void LevelBmpName(const QString &scriptFileName, const QString &extension, int cel, int level,
                  QString &result)
{
    result = bmpStem(scriptFileName, cel) + QLatin1Char('-') + QChar(char16_t(u'A' + level))
        + extension;
}

bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt)
{
    // The BMPs take the colour map as the display shows it.
    if (ShowPalette)
        ReadColorMap(PaletteFileName, CurrentColorMap);
    return WriteScript(texture, fileName, noPrompt, ShowPalette ? &CurrentColorMap : nullptr);
}

bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt,
                 const TColorMap *colorMap)
{
    return WriteScript(texture, fileName, noPrompt, colorMap, TImageFormat::Bmp);
}

bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt,
                 const TColorMap *colorMap, TImageFormat imageFormat, TRunContext &context)
{
    if (!noPrompt && FileExists(fileName) && !askOverwrite(fileName, context))
        return false;
    if (!refuseUnwritable(texture, fileName, context))
        return false;

    const std::unique_ptr<TOutputFile> scriptFile = context.createFile(fileName);
    TOutputFile &script = *scriptFile;
    try {
        openForWriting(script);
    } catch (const CoreError &error) {
        context.message(QStringLiteral("File access error!\n") + error.message(),
                        QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }

    QStringList lines {HeaderWord,
                       QStringLiteral("FILENAME: ") + QFileInfo(fileName).completeBaseName()
                           + QStringLiteral(".mat"),
                       QString()};
    // Every BMP goes to a temporary file first. Only when all of them and the script are written
    // do they take their names, the script last, so that a failed or killed export leaves the
    // old script with its old BMPs. An uncommitted temporary file is removed with its TOutputFile.
    std::vector<std::unique_ptr<TOutputFile>> bmps;
    try {
        if (texture.Kind == mkColor) {
            lines << QStringLiteral("COLORS: ") + QString::number(texture.CelCount);
            for (int c = 1; c <= texture.CelCount; ++c)
                lines << QString::number(texture.cel(c).Color);
        } else if (texture.Kind == mkTexture) {
            lines << QStringLiteral("TEXTURES: ") + QString::number(texture.CelCount);
            for (int c = 1; c <= texture.CelCount; ++c) {
                const TCel &cel = texture.cel(c);
                QString line = cel.Transparent ? TransparentMark : QString();
                for (int l = 1; l <= texture.LevelCount; ++l) {
                    QString bmp;
                    const QString extension = ImageExtension(imageFormat);
                    if (texture.LevelCount == 1)
                        CelBmpName(fileName, extension, c - 1, bmp);
                    else
                        LevelBmpName(fileName, extension, c - 1, l - 1, bmp);
                    QImage rendered;
                    RenderCel(0, &cel.level(l), rendered, colorMap);
                    std::unique_ptr<TOutputFile> file = context.createFile(bmp);
                    openForWriting(*file);
                    writeImageOrThrow(*file, rendered);
                    bmps.push_back(std::move(file));
                    line += QFileInfo(bmp).fileName();
                    if (l < texture.LevelCount)
                        line += QLatin1Char('|');
                }
                lines << line;
            }
        }

        QByteArray bytes;
        for (const QString &line : std::as_const(lines))
            bytes += line.toLocal8Bit() + "\r\n";
        writeOrThrow(script, bytes);
        flushOrThrow(script);
        for (const std::unique_ptr<TOutputFile> &bmp : bmps)
            commitOrThrow(*bmp);
    } catch (...) {
        script.cancelWriting();
        throw;
    }
    commitOrThrow(script);
    return true;
}

TReadResult ReadScript(TTexture &texture, const QString &fileName, bool quiet,
                       QString &matFileName)
{
    return ReadScript(texture, fileName, quiet, matFileName, MaxScriptImagePixels);
}

TReadResult ReadScript(TTexture &texture, const QString &fileName, bool quiet,
                       QString &matFileName, qint64 maxImagePixels)
{
    const QFileInfo info(fileName);
    TFileError error;
    const ScriptSource source {fileName, info.path(), info.fileName(), quiet, &error,
                               std::clamp<qint64>(maxImagePixels, 0, MaxScriptImagePixels)};
    ScriptPlan plan;
    if (!readPlan(source, plan))
        return error;

    ResetTexture(texture);
    using Section = ScriptPlan::Section;
    if (plan.section == Section::Colors)
        texture.Kind = mkColor;
    else if (plan.section == Section::Textures)
        texture.Kind = mkTexture;

    if (!plan.stop.cel && plan.celCount() == 0) {
        report(source, TFileErrorCode::ScriptRefused,
               QStringLiteral("%1 holds no cels.").arg(source.name));
        return error;
    }
    // A name the script gives must be a MAT that is neither the script nor one of its images.
    // Without a name the caller decides where the MAT goes (ScriptMatTargetProblem).
    if (plan.matNameLength > MaxStrippedLength) {
        // Stripping cut the name: the MAT it names now is another file.
        report(source, TFileErrorCode::ScriptRefused,
               QStringLiteral("%1 cannot make its MAT: its FILENAME is %2 characters long, more "
                              "than the %3 a name may have.")
                   .arg(source.name, QString::number(plan.matNameLength),
                        QString::number(MaxStrippedLength)));
        return error;
    }
    if (!plan.matName.isEmpty()) {
        // The name is checked as it will be used: a NUL in it would cut it where it is created.
        const QString nameProblem = FileNameProblem(plan.matName);
        const QString problem
            = nameProblem.isEmpty()
                  ? matTargetProblem(fileName, matTarget(source, plan.matName), plan.cels)
                  : QStringLiteral("%1 cannot make the MAT %2: %3.")
                        .arg(source.name, DisplayFileName(plan.matName), nameProblem);
        if (!problem.isEmpty()) {
            report(source, TFileErrorCode::ScriptRefused, problem);
            return error;
        }
    }

    if (plan.section == Section::Textures) {
        if (!loadTextureCels(texture, plan, source))
            return error;
    } else {
        const int end = plan.stop.cel ? plan.stop.cel - 1 : plan.celCount();
        for (int c = 1; c <= end; ++c)
            texture.cel(c).Color = plan.colors[std::size_t(c - 1)];
    }
    if (plan.stop.cel) {
        report(source, plan.stop.code, plan.stop.text);
        return error;
    }

    texture.CelCount = std::uint16_t(plan.celCount());
    texture.AutoMipmaps = false;
    if (plan.namesMat)
        matFileName = plan.matName;
    return {};
}
