// celwright-cli gob: the game's archives (GOB, and the add-on's GOO): listing one, extracting its
// files into a folder, packing a folder into one. Reading and writing archives is the core's
// (core/GobArchive.h); here are the command lines, the folders and what is printed.

#include "Commands_p.h"

#include "core/FileNames.h"
#include "core/GobArchive.h"
#include "platform/DeferredFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace Cli {

namespace {

const QString NotAnArchive = QStringLiteral("not an archive that can be read");

// Opens an archive; on failure prints "ARCHIVE: reason" and returns false.
bool openArchive(Output &output, TGobArchive &archive, const QString &fileName)
{
    // The result of archive.open goes straight to readReporting together with the archive's
    // refusal text. Every caller here returns at once on false, so a half-opened archive is never
    // read.
    return readReporting(output, fileName, archive.open(fileName), NotAnArchive);
}

// ---- gob list --------------------------------------------------------------------------------

struct ListOptions
{
    QString archive;
    // Chooses one compact JSON object per line over the tab-separated text.
    bool json = false;
};

Parsed<ListOptions> parseList(Output &output, const QStringList &arguments)
{
    // Exactly one file is accepted ({1, 1}); the lambda words the error from the count of names
    // actually given, e.g. "not 2." for two archives.
    const CommandSyntax syntax {
        "gob list",
        "Lists an archive's files in the order of its index: each stored name (folders "
        "separated by \"\\\") and its size in bytes, separated by a tab. A damaged archive is "
        "refused with the reason.\n\n"
        "Examples:\n"
        "  celwright-cli gob list res2.gob\n"
        "  celwright-cli gob list --json mymod.gob",
        {{"ARCHIVE", "The archive (.gob or .goo)."}},
        {1, 1,
         [](qsizetype given) {
             return QStringLiteral("gob list takes exactly one archive, not %1.").arg(given);
         }},
        {jsonOption("Print one JSON object per file (name, size), one per line.")}};
    CommandLine line(output);
    // A set result means parsing ended the command (help shown or a usage error), and its exit
    // code is returned as it stands.
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    // Parse has held the files to one, so constFirst never meets an empty list.
    return ListOptions {line.files().constFirst(), line.isSet("json")};
}

int listArchive(Output &output, const ListOptions &options)
{
    TGobArchive archive;
    // openArchive has already printed the reason, so only the exit code is left to give.
    if (!openArchive(output, archive, options.archive))
        return ExitFailure;
    // The whole listing is built first and printed with a single print call at the end.
    QString text;
    for (int i = 0; i < archive.count(); ++i) {
        const QString name = DisplayFileName(archive.name(i));
        if (options.json) {
            const QJsonObject object {{QStringLiteral("name"), name},
                                      {QStringLiteral("size"), archive.size(i)}};
            // Compact JSON carries no newline of its own, so the newline added after the branch
            // ends each object's line, e.g. {"name":"mat\\wall.mat","size":4096}.
            text += QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        } else {
            // Text form: the name, a tab, then the size in decimal, e.g. "mat\wall.mat<TAB>4096".
            text += name + QLatin1Char('\t') + QString::number(archive.size(i));
        }
        text += QLatin1Char('\n');
    }
    output.print(text);
    return ExitOk;
}

// ---- gob extract -----------------------------------------------------------------------------

struct ExtractOptions
{
    QString archive;
    QString dest;
    // The NAMEs that follow the archive; empty means every file of the archive.
    QStringList names;
    bool noClobber = false;
    bool quiet = false;
};

// The switches that decide about existing files, as convert takes them.
OptionSyntax noClobberOption(const char *help)
{
    return {"no-clobber", help};
}
OptionSyntax forceOption(const char *help)
{
    // Nothing reads --force beyond its exclusion with --no-clobber, because replacing is already
    // what happens when --no-clobber is absent.
    return {"force", help};
}
OptionSyntax quietOption()
{
    // The fourth field gives -q as the short form, as "o" does for --output in render.
    return {"quiet", "Print no status lines; failures still go to standard error.", nullptr, "q"};
}

Parsed<ExtractOptions> parseExtract(Output &output, const QStringList &arguments)
{
    // {1, -1}: at least one name and no upper bound, so the lambda only fires when none is given,
    // and its message ignores the count.
    const CommandSyntax syntax {
        "gob extract",
        "Extracts an archive's files into the folder --dest (made when missing), each under its "
        "stored name (whose \"\\\" separates folders), byte for byte; with NAMEs, only those, "
        "each looked up as the game looks it up (any case, \"/\" or \"\\\"; the first of two "
        "files of one name). Prints each file written. A name that would leave the folder "
        "(\"..\", an absolute name, a drive, a symbolic link inside the folder) is refused with "
        "a line on standard error, and nothing is written for it; the other files are still "
        "extracted. Each file is written whole or not at all. Exit code: 0 all extracted (or "
        "left by --no-clobber), 1 a file was refused, missing or not written, 2 a usage error.\n\n"
        "Examples:\n"
        "  celwright-cli gob extract res2.gob --dest res2\n"
        "  celwright-cli gob extract res2.gob --dest work mat/wall.mat misc/cmp/01narsh.cmp",
        {{"ARCHIVE", "The archive (.gob or .goo)."},
         {"NAME", "Files of the archive to extract (default: all).", "[NAME...]"}},
        {1, -1,
         [](qsizetype) {
             return QStringLiteral("gob extract needs an archive.");
         }},
        {{"dest", "The folder to extract into.", "DIR"},
         noClobberOption("Leave existing files alone; they count as skipped."),
         forceOption("Replace existing files (the default)."),
         quietOption()}};
    CommandLine line(output);
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    // Giving both --force and --no-clobber ends with exit 2; no message is printed here.
    if (!line.excludeEachOther("force", "no-clobber"))
        return CommandEnd {ExitUsage};
    // --dest is required although it is an option. A value that BatchDestinationGiven rejects
    // counts as missing.
    if (!line.isSet("dest") || !BatchDestinationGiven(line.value("dest")))
        return line.usageError(QStringLiteral("gob extract needs --dest DIR."));
    QStringList files = line.files();
    // The first name is the archive; whatever remains, possibly nothing, is the NAME list.
    const QString archive = files.takeFirst();
    return ExtractOptions {archive, line.value("dest"), files, line.isSet("no-clobber"),
                           line.isSet("quiet")};
}

// Why a stored name must not be extracted: it would be written outside the destination folder
// (or is no file's name). Empty when it names a file inside it.
QString unsafeName(const QString &name, const QStringList &parts)
{
    // A leading separator leaves the first part empty ("\x" → "", "x"), and "C:\x" gives "C:".
    // Both count as absolute. The first check that matches gives the reason.
    const QString &first = parts.constFirst();
    if (first.isEmpty() || (first.size() == 2 && first[1] == QLatin1Char(':')))
        return QStringLiteral("it is an absolute name");
    // ".." at any depth refuses the name, even where it would climb back inside, e.g. "a\..\b".
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("it climbs out of the folder (\"..\")");
    // Reached only for colons not caught as a drive, e.g. "C:x" (first part three characters long)
    // or "a\b:c".
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("it holds a colon, which names a drive or a stream on Windows");
    // Empty parts come from doubled or trailing separators ("mat\\x", "mat\"), and "." adds no
    // folder. Either would make the written path differ from the stored name.
    if (parts.contains(QString()) || parts.contains(QStringLiteral(".")))
        return QStringLiteral("it is no file's name (an empty folder or \".\" in it)");
    // Any problem FileNameProblem reports is worded here as control characters.
    if (!FileNameProblem(name).isEmpty())
        return QStringLiteral("it holds control characters");
    // Bytes that are no UTF-8 (FileNameFromNative) would not name the same file for Qt.
    if (std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }))
        return QStringLiteral("its bytes are no UTF-8");
    // Empty means the name passed every check and may be placed below the destination.
    return {};
}

bool isLink(const QFileInfo &info)
{
    // Junctions count as links too, because on Windows they redirect a folder just as a symbolic
    // link does.
    return info.isSymLink() || info.isJunction();
}

// Ready sets the target, Refused is reported with "refused: ", and Failed gives its reason alone.
enum class Placing { Ready, Refused, Failed };

// Makes the entry's folders below `dest` one at a time, so that no folder on the way is a link
// that leads elsewhere (the file would land outside the folder), and gives the file's name.
Placing placeEntry(const QString &dest, const QStringList &parts, QString &target, QString &reason)
{
    QString path = dest;
    // Every part but the last is a folder. For ["mat", "sub", "wall.mat"] it checks or makes
    // dest\mat, then dest\mat\sub.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path = JoinPath(path, parts[i]);
        const QFileInfo folder(path);
        // Tested before isDir, because QFileInfo follows links, and a link to a folder elsewhere
        // would otherwise pass as a folder.
        if (isLink(folder)) {
            reason = QStringLiteral("a symbolic link stands at %1, which may lead out of the "
                                    "folder")
                         .arg(shown(path));
            return Placing::Refused;
        }
        if (folder.isDir())
            continue;
        // Only one level is made at a time (mkdir, not mkpath), since the parent was checked or
        // made in the step before. A file standing where a folder is needed fails here.
        if (folder.exists() || !QDir().mkdir(path)) {
            reason = QStringLiteral("the folder %1 cannot be made").arg(shown(path));
            return Placing::Failed;
        }
    }
    // A link in the file's own place would redirect the write and is refused. An ordinary existing
    // file is left to the caller's --no-clobber check.
    target = JoinPath(path, parts.constLast());
    if (isLink(QFileInfo(target))) {
        reason = QStringLiteral("a symbolic link stands at %1, which may lead out of the folder")
                     .arg(shown(target));
        return Placing::Refused;
    }
    return Placing::Ready;
}

// Writes the bytes as the file, whole or not at all; false with the reason.
bool writeWhole(TOutputFiles &files, const QString &target, const QByteArray &bytes,
                QString &reason)
{
    const std::unique_ptr<TOutputFile> file = files.create(target);
    // Failing to open gives the "cannot create" wording, while a failed write or commit below
    // gives the "cannot write" one.
    if (!file->open(reason)) {
        reason = CannotCreateText(target, reason);
        return false;
    }
    // Both the write and the commit must succeed. Either failure cancels the file, so that the
    // bytes written so far are never kept.
    if (!file->write(bytes.constData(), bytes.size(), reason) || !file->commit(reason)) {
        file->cancelWriting();
        reason = CannotWriteText(target, reason);
        return false;
    }
    return true;
}

int extractArchive(Output &output, const ExtractOptions &options)
{
    TGobArchive archive;
    if (!openArchive(output, archive, options.archive))
        return ExitFailure;
    // Made absolute and clean once, so every target that placeEntry builds from it is absolute and
    // starts inside this folder.
    const QString dest = QDir::cleanPath(QFileInfo(options.dest).absoluteFilePath());
    // An existing folder is kept as it is; mkpath also makes any missing parents.
    if (!QFileInfo(dest).isDir() && !QDir().mkpath(dest)) {
        output.error(shown(dest) + QStringLiteral(": the folder cannot be made."));
        return ExitFailure;
    }

    // These counts feed the closing summary and the exit code. Any failure gives 1; skips alone
    // still give 0.
    int extracted = 0;
    int failed = 0;
    int skipped = 0;
    // Each file is named "ARCHIVE:NAME" in what is said of it, as check names it.
    const auto report = [&](const QString &name, const QString &reason) {
        output.error(failureLine(ArchiveEntryFileName(options.archive, name), reason));
    };
    std::vector<int> chosen;
    // Without NAMEs every entry is taken in index order, duplicates of a name included; the loop
    // below then skips the later ones.
    if (options.names.isEmpty()) {
        for (int i = 0; i < archive.count(); ++i)
            chosen.push_back(i);
    } else {
        for (const QString &name : options.names) {
            // A NAME that is not found counts as a failure, but the remaining NAMEs are still
            // looked up and extracted.
            const int index = archive.find(name);
            if (index < 0) {
                report(name, QStringLiteral("no such file in the archive"));
                ++failed;
            } else if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) {
                chosen.push_back(index);
            }
        }
    }

    // Files take their names as they are complete, and reach the disk together at the end.
    TDeferredFlushFiles files;
    // Static, so the pattern is built once; it splits on "\" and on "/" alike.
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    // The raw stored names already met, so a second entry stored under the same bytes is
    // recognised.
    QSet<QByteArray> named;
    for (const int index : chosen) {
        const QString name = archive.name(index);
        // The game reads the first of two files of one name; the second is not written over it.
        if (named.contains(archive.storedName(index))) {
            report(name,
                   QStringLiteral("skipped: a second file of this name, which the game "
                                  "never reads"));
            ++skipped;
            continue;
        }
        // Recorded before the safety checks, so an entry that is refused below still keeps later
        // entries of its name from being written.
        named.insert(archive.storedName(index));
        const QStringList parts = name.split(separators);
        QString reason = unsafeName(name, parts);
        if (!reason.isEmpty()) {
            report(name, QStringLiteral("refused: ") + reason + QStringLiteral("; not written"));
            ++failed;
            continue;
        }
        QString target;
        // Folders are made here, before the --no-clobber check, so a skipped file can still leave
        // new empty folders behind.
        const Placing placing = placeEntry(dest, parts, target, reason);
        if (placing != Placing::Ready) {
            report(name,
                   (placing == Placing::Refused ? QStringLiteral("refused: ") : QString()) + reason
                       + QStringLiteral("; not written"));
            ++failed;
            continue;
        }
        // Existence is tested at the placed target, below any folders just made.
        if (options.noClobber && FileExists(target)) {
            report(name, QStringLiteral("skipped: %1 exists (--no-clobber)").arg(shown(target)));
            ++skipped;
            continue;
        }
        QByteArray bytes;
        // Entries are read one at a time, so only one file's bytes are held in memory at once.
        if (const TReadResult read = archive.read(index, bytes); !read) {
            report(name, readFailureReason(read.Error, false));
            ++failed;
            continue;
        }
        if (!writeWhole(files, target, bytes, reason)) {
            report(name, reason);
            ++failed;
            continue;
        }
        ++extracted;
        // The line is printed when the file is handed to the deferred set, before finish brings
        // the files to disk.
        if (!options.quiet)
            output.print(shown(target) + QLatin1Char('\n'));
    }
    // finish brings every deferred file to disk. A failure here adds one to failed however many
    // files it touched.
    if (QString reason; !files.finish(reason)) {
        output.error(BatchFlushFailureText(reason));
        ++failed;
    }
    // A run that extracts everything prints no summary; otherwise the summary reads e.g. "3
    // extracted, 1 failed, 0 skipped".
    if (failed > 0 || skipped > 0)
        output.error(QStringLiteral("%1 extracted, %2 failed, %3 skipped")
                         .arg(extracted)
                         .arg(failed)
                         .arg(skipped));
    return failed > 0 ? ExitFailure : ExitOk;
}

// ---- gob pack --------------------------------------------------------------------------------

struct PackOptions
{
    QString archive;
    QString folder;
    bool noClobber = false;
    bool quiet = false;
};

Parsed<PackOptions> parsePack(Output &output, const QStringList &arguments)
{
    const CommandSyntax syntax {
        "gob pack",
        "Packs every file under DIR (at any depth) into a new archive, version 20: each stored "
        "under its path below DIR in lower case with \"\\\" between folders, so that the game "
        "finds it, in the order of those names. A name longer than 127 bytes, or two files "
        "that would be stored under one name, is refused and no archive is written; nor is one "
        "of 2 GiB or more, which the game cannot read. The archive is written whole or not at "
        "all: a failure leaves an existing one as it was. Exit code: 0 packed (or left by "
        "--no-clobber), 1 not packed, 2 a usage error.\n\n"
        "Examples:\n"
        "  celwright-cli gob pack mymod.gob mymod\n"
        "  celwright-cli gob pack --no-clobber mymod.goo build/mymod",
        {{"ARCHIVE", "The archive to write (.gob or .goo)."},
         {"DIR", "The folder whose files are packed."}},
        {2, 2,
         [](qsizetype given) {
             return QStringLiteral("gob pack takes an archive and a folder, not %1 names.")
                 .arg(given);
         }},
        {noClobberOption("Leave an existing archive alone."),
         forceOption("Replace an existing archive (the default)."), quietOption()}};
    CommandLine line(output);
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    if (!line.excludeEachOther("force", "no-clobber"))
        return CommandEnd {ExitUsage};
    return PackOptions {line.files()[0], line.files()[1], line.isSet("no-clobber"),
                        line.isSet("quiet")};
}

int packArchive(Output &output, const PackOptions &options)
{
    const QFileInfo folder(options.folder);
    if (!folder.isDir()) {
        output.error(shown(options.folder) + QStringLiteral(": not a folder."));
        return ExitFailure;
    }
    // With --no-clobber an existing archive gives exit 0, its note going to standard error, and
    // the folder is not even listed.
    if (options.noClobber && FileExists(options.archive)) {
        output.error(shown(options.archive)
                     + QStringLiteral(": skipped: it exists (--no-clobber)"));
        return ExitOk;
    }
    // An archive written into the folder itself is not packed into its successor.
    const QString self = QFileInfo(options.archive).canonicalFilePath();
    const QDir base(folder.absoluteFilePath());
    std::vector<TGobSource> sources;
    // Hidden files are packed too. QDir::Files lists files only; folders are just walked through,
    // so an empty folder leaves no trace.
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!self.isEmpty() && it.fileInfo().canonicalFilePath() == self)
            continue;
        // Each file's path below DIR (e.g. "Mat/Wall.mat") becomes its stored name through
        // GobStoredName. The full path stays as the place its bytes are read from.
        sources.push_back({GobStoredName(base.relativeFilePath(file)), file});
    }
    // An empty folder, or one whose only file is the archive itself, fails before anything is
    // written.
    if (sources.empty()) {
        output.error(shown(options.folder) + QStringLiteral(": no files to pack."));
        return ExitFailure;
    }
    // Sorting by stored name makes the archive's order independent of the order in which the
    // iterator meets the files.
    std::sort(sources.begin(), sources.end(),
              [](const TGobSource &a, const TGobSource &b) { return a.Name < b.Name; });
    // WriteGobArchive alone judges the names and sizes and gives the reason when it refuses. The
    // words "; no archive written" are added here.
    if (QString reason; !WriteGobArchive(options.archive, sources, reason)) {
        output.error(failureLine(options.archive, reason + QStringLiteral("; no archive written")));
        return ExitFailure;
    }
    // The size is read back from the archive just written, e.g. "mymod.gob: 12 files, 40960
    // bytes".
    if (!options.quiet)
        output.print(
            QStringLiteral("%1: %2 %3, %4 bytes\n")
                .arg(shown(options.archive))
                .arg(sources.size())
                .arg(sources.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                .arg(QFileInfo(options.archive).size()));
    return ExitOk;
}

// ---- gob -------------------------------------------------------------------------------------

const Command subcommands[] = {
    {"list",
     [](Output &o, const QStringList &a) {
         // runParsed is handed whatever parseList produced: the options to act on, or the end that
         // parsing reached.
         return runParsed(o, parseList(o, a), listArchive);
     }},
    {"extract",
     [](Output &o, const QStringList &a) {
         return runParsed(o, parseExtract(o, a), extractArchive);
     }},
    {"pack",
     [](Output &o, const QStringList &a) {
         return runParsed(o, parsePack(o, a), packArchive);
     }},
};

// Shown by runCommands for "gob" alone or its help; wrapped is applied to it before it is handed
// over.
const char *const gobOverview
    = "The game's archives: GOB files (res2.gob, the episodes) and the add-on's GOO files, "
      "which have the same format.\n\n"
      "Commands:\n"
      "  list ARCHIVE                List an archive's files with their sizes.\n"
      "  extract ARCHIVE --dest DIR  Extract its files (or the NAMEs that follow) into DIR.\n"
      "  pack ARCHIVE DIR            Pack a folder's files into a new archive.\n\n"
      "Elsewhere, ARCHIVE:NAME names a file inside an archive: check takes archives, and "
      "--palette of every command takes a colour map inside one (res2.gob:misc\\cmp\\01narsh.cmp; "
      "\"/\" is taken for \"\\\").\n\n"
      "'celwright-cli gob COMMAND --help' describes a command's options.";

} // namespace

int runGob(Output &output, const QStringList &arguments)
{
    return runCommands(output, QStringLiteral("gob"), wrapped(QString::fromUtf8(gobOverview)),
                       QStringLiteral("list, extract or pack, followed by its own options and "
                                      "files."),
                       subcommands, arguments);
}

} // namespace Cli
