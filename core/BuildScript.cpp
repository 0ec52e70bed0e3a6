// Build scripts: a texture as an editable text file plus one BMP per cel and level, and back.
// The format is described in docs/formats/cws.md.

#include "Procs.h"
#include "Procs_p.h"
#include "_strings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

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
// start another line.
class ScriptLines
{
public:
    explicit ScriptLines(QFile &file)
        : m_file(file)
    { }

    bool next(QString &line)
    {
        QByteArray bytes = m_file.readLine();
        // Every line but the last ends in LF, so an empty read is the end of the file (or a read
        // error, which ends it just the same).
        if (bytes.isEmpty())
            return false;
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        line = QString::fromLocal8Bit(bytes);
        ++m_number;
        return true;
    }

    int number() const { return m_number; }

private:
    QFile &m_file;
    int m_number = 0;
};

struct ScriptSource
{
    QString directory; // where bare file names are looked for
    QString name; // the script's file name without directory, for messages
    bool quiet = false;
};

// One cel line of a texture section into `cel`. False ends the reading: a file that cannot be
// opened ends it silently, anything else with a message unless quiet.
bool readTextureCel(TTexture &texture, int cel, const QString &line, int lineNumber,
                    const ScriptSource &source)
{
    TCel &target = texture.cel(cel);
    QString rest = line;
    target.Transparent = rest.startsWith(TransparentMark);
    if (target.Transparent)
        rest.remove(0, TransparentMark.size());

    std::array<QString, 5> fields;
    const int count = SplitFields(rest, fields);
    if (count > MaxLevels) {
        if (!source.quiet)
            showMessage(QStringLiteral("Line %1 of %2 names %3 files; a cel has at most 4 "
                                       "mipmap levels.")
                            .arg(lineNumber)
                            .arg(source.name)
                            .arg(count),
                        QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }
    texture.LevelCount = std::uint8_t(count);

    for (int k = 0; k < count; ++k) {
        const QString bmp = fieldFile(source.directory, fields[std::size_t(k)]);
        if (!canOpen(bmp))
            return false;
        // The MAT writer needs 8-bit images with a 256-entry palette; anything else is refused
        // here, where the user can still tell which file it was.
        QImage image;
        QString reason;
        if (!LoadBmpImage(bmp, image, reason)) {
            if (!source.quiet)
                showMessage(reason, QStringLiteral("Error"), MsgIcon::Error);
            return false;
        }
        target.level(k + 1) = std::move(image);
    }
    target.OwnPalette = true;
    return true;
}

} // namespace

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
    if (!noPrompt && QFileInfo::exists(fileName) && !askOverwrite(fileName))
        return false;
    if (!refuseUnwritable(texture, fileName))
        return false;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        showMessage(QStringLiteral("File access error!"), QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }

    QStringList lines {HeaderWord,
                       QStringLiteral("FILENAME: ") + QFileInfo(fileName).completeBaseName()
                           + QStringLiteral(".mat"),
                       QString()};
    if (texture.Kind == mkColor) {
        lines << QStringLiteral("COLORS: ") + QString::number(texture.CelCount);
        for (int c = 1; c <= texture.CelCount; ++c)
            lines << QString::number(texture.cel(c).Color);
    } else if (texture.Kind == mkTexture) {
        lines << QStringLiteral("TEXTURES: ") + QString::number(texture.CelCount);
        try {
            for (int c = 1; c <= texture.CelCount; ++c) {
                const TCel &cel = texture.cel(c);
                QString line = cel.Transparent ? TransparentMark : QString();
                for (int l = 1; l <= texture.LevelCount; ++l) {
                    QString bmp;
                    if (texture.LevelCount == 1)
                        CelBmpName(fileName, QStringLiteral(".bmp"), c - 1, bmp);
                    else
                        LevelBmpName(fileName, QStringLiteral(".bmp"), c - 1, l - 1, bmp);
                    QImage rendered;
                    RenderCel(0, &cel.level(l), rendered, colorMap);
                    SaveImageFile(rendered, bmp);
                    line += QFileInfo(bmp).fileName();
                    if (l < texture.LevelCount)
                        line += QLatin1Char('|');
                }
                lines << line;
            }
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }

    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toLocal8Bit() + "\r\n";
    writeOrThrow(file, bytes);
    commitOrThrow(file);
    return true;
}

bool ReadScript(TTexture &texture, const QString &fileName, bool quiet, QString &matFileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (!quiet)
            showMessage(QStringLiteral("File not found"), QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }
    ScriptLines lines(file);
    QString line;
    lines.next(line);
    // Quiet, the first line is taken as the header whatever it holds.
    if (!quiet && StripBlanks(line) != HeaderWord) {
        showMessage(QStringLiteral("Not a valid CWS file!"), QStringLiteral("Error"),
                    MsgIcon::Error);
        return false;
    }

    ResetTexture(texture);
    const QFileInfo info(fileName);
    const ScriptSource source {info.path(), info.fileName(), quiet};
    enum class Section { None, Colors, Textures } section = Section::None;
    int cel = 1;
    QString key;
    QString value;
    while (lines.next(line)) {
        if (section == Section::None) {
            SplitKeyValue(line, key, value);
            if (key == QLatin1String("FILENAME"))
                matFileName = WithSlashes(value);
        } else {
            // Every line after the section line is a cel line, an empty one too.
            if (cel > MaxCels) {
                if (!quiet)
                    showMessage(QStringLiteral("MAT textures with more than 30 cels are not "
                                               "supported!"),
                                QStringLiteral("Warning"), MsgIcon::Error);
                return false;
            }
            if (section == Section::Textures) {
                if (!readTextureCel(texture, cel, line, lines.number(), source))
                    return false;
            } else {
                texture.cel(cel).Color = colorOfLine(line);
            }
            ++cel;
        }
        if (key == QLatin1String("COLORS")) {
            section = Section::Colors;
            texture.Kind = mkColor;
            cel = 1;
            key.clear();
        } else if (key == QLatin1String("TEXTURES")) {
            section = Section::Textures;
            texture.Kind = mkTexture;
            cel = 1;
            key.clear();
        }
    }
    texture.CelCount = std::uint16_t(cel - 1);
    texture.AutoMipmaps = false;
    return true;
}
