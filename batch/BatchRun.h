#pragma once

#include "core/OutputFile.h"
#include "core/Procs.h"
#include "core/RunContext.h"
#include "core/Texture.h"

#include <QString>
#include <QStringList>

// The batch conversion run, without widgets: MAT files become build scripts with their BMPs,
// BMP (and PNG) files one-cel MATs, build scripts MATs. The batch window's status window and the
// command-line tool are two sinks of the same run.

// Where a run reports, as it goes.
class TBatchSink
{
public:
    virtual ~TBatchSink() = default;
    // The run starts: the previous run's lines go.
    virtual void clearLines() = 0;
    virtual void addLine(const QString &line) = 0;
    // The status panel: the current file's name, "Done!" at the end.
    virtual void setPanelText(const QString &text) = 0;
    // The gauge, 0..100.
    virtual void setProgress(int percent) = 0;
};

// What a run is given when it starts. The settings and the colour map are the run's own copies,
// so a run converts the same way whatever the core's variables hold meanwhile; only PluginMode
// and HostObject (for host items) are the core's shared state.
struct TBatchInputs
{
    QStringList FileNames; // the full path of each disk file, or ">" plus a host file name
    QStringList Items; // the list's items: a disk file's name without directory, or as above
    QString Destination; // the destination directory, joined as written
    bool Quiet = true; // readers report in their error text; writers never ask
    bool Remap = false; // remap cels with their own palette to the colour map
    // Automip, AutoTransparent and AutomipAlign shape MATs made from BMPs, AutoColor their
    // colour number; ShowPalette on gives a script's BMPs the colour map.
    TSettings Settings;
    QString PaletteFileName; // the colour map, read afresh at the start of the run

    // Options of the command-line tool. Off, the run is the batch window's.
    bool ContinueAfterFailure = false; // a failure the core does not handle fails its file only
    bool ScriptMatInDestination = false; // a script's MAT goes into Destination by its bare name
    bool AbsoluteScriptPaths = false; // a script's MAT named with a directory part is shown and
                                      // written as the absolute path it stands for
    bool NoClobber = false; // a file whose target exists is left alone and counts as skipped
    bool NeverAsk = false; // writers replace existing targets without asking, even when not Quiet
    // The most pixels the images of a script may hold together: a disk MAT whose script would
    // hold more is refused from its headers, before its pixels are read (ScriptImagesTooLarge),
    // and a script whose images hold more is refused before any is decoded (ReadScript, whose
    // own limit MaxScriptImagePixels is the most). 0: no limit but ReadScript's.
    qint64 MaxScriptPixels = 0;

    // How the run's files are written (the Output of the run's context); null: each is flushed
    // to disk as it takes its name. With files of its own, run() finishes them at its end, and a
    // caller of convertFile does. Shared by the threads of a run.
    TOutputFiles *Output = nullptr;

    // How BMP and PNG files become cels; the defaults refuse what the 256-colour checks refuse.
    // A true-colour image is mapped onto the run's colour map.
    TImportOptions Import;
    bool KeepIndexed = false; // an image the import mapped or resized is also written, as the
                              // cel it became, to IndexedImageTarget
    TImageFormat ScriptImages = TImageFormat::Bmp; // the images of the scripts made from MATs
};

// Inputs holding the settings and the colour map in use (the core's variables), for the batch
// window to add its list and check boxes to.
TBatchInputs BatchInputsInUse();

// Where a listed disk MAT or BMP is written (the item in the destination, with the extension
// ".cws" or ".mat"); empty for any other file: a script names its MAT itself.
QString BatchTarget(const TBatchInputs &inputs, int index);
// Where KeepIndexed writes the cel made of a listed image: "<item>-indexed" with the image's own
// extension, in the destination ("wall.png" gives "wall-indexed.png").
QString IndexedImageTarget(const TBatchInputs &inputs, int index);
// Where a script's MAT is written, given the name the script gives.
QString BatchScriptTarget(const TBatchInputs &inputs, const QString &matFileName);
// Every file that writing the texture as the script `scriptFileName` makes: the script, then its
// BMPs.
QStringList ScriptOutputs(const TTexture &texture, const QString &scriptFileName,
                          TImageFormat imageFormat = TImageFormat::Bmp);

// What became of one listed file.
enum class TBatchFileStatus {
    Converted, // read and written
    ReadFailed, // the read failed: Error says why (when a reader did), Failure an
                // unhandled failure's message (ContinueAfterFailure only)
    WriteFailed, // the write failed or was declined; Failure as above, or the refusal of the
                 // run's files
    Skipped, // no known kind: only its "Reading" line
    Kept, // NoClobber: Target exists, nothing was written
    Ended, // a failure the core does not handle (Failure) ended the run at this file
};

struct TBatchFileResult
{
    TBatchFileStatus Status = TBatchFileStatus::Skipped;
    TFileError Error; // the reader's error
    QString Failure; // the message of a failure the core does not handle, or why the run's
                     // files refused a target (TOutputFiles::refusal)
    QString Target; // the file written, or that was to be written (the script for a MAT)
    QStringList Outputs; // every file written
    // What the game will do differently from what was asked (fewer levels, cels it does not
    // read); also added as "Warning: " lines.
    QStringList Warnings;
};

struct TBatchResult
{
    int Converted = 0; // files read and written
    int Failed = 0; // files whose read or write failed
    int Skipped = 0; // files of no known kind (only their "Reading" line)
    bool Completed = true; // false: a failure ended the run at one file
    QString Failure; // that failure's message
};

class TBatchRun
{
public:
    TBatchRun();
    ~TBatchRun();
    TBatchRun(const TBatchRun &) = delete;
    TBatchRun &operator=(const TBatchRun &) = delete;

    // Converts every listed file in order. A failure the core does not handle (a destination
    // that cannot be created) ends the run at that file: no "Done!", the rest not processed. A
    // final flush of the inputs' Output that fails ends the run the same way after the last file.
    // Without a destination the run is refused before its first file.
    TBatchResult run(const TBatchInputs &inputs, TBatchSink &sink);

    // One step of a run: converts listed file `index` through this run's texture with the run's
    // colour map, setting the panel text and adding the file's lines. The gauge is the run's.
    // The core's shared variables are only read (PluginMode, and the settings that ResetTexture
    // starts a texture with), so runs of their own may convert files on several threads at once
    // when each has a message sink in its context (or the installed message function can be
    // called from any thread).
    TBatchFileResult convertFile(const TBatchInputs &inputs, int index, const TColorMap &colorMap,
                                 TBatchSink &sink);

    // The run's own texture; it keeps the last file's texture until the next run.
    TTexture BatchTexture;
    // What the core's calls of this run share: its files are written as the inputs' Output says;
    // its messages and questions, the readers' boxes too, go to Context.Messages (empty: the
    // installed message function); the remap tables it builds are kept for its next files.
    TRunContext Context;
};

// The failure of a run whose files were all written but whose final flush to disk failed.
QString BatchFlushFailureText(const QString &reason);

// Whether a destination names a folder at all: an empty or blank one, joined as written, would
// put the files at the root of the file system.
bool BatchDestinationGiven(const QString &destination);
// Why a run without a destination is refused before anything is read or written.
QString BatchNoDestinationText();

// The gauge's step for one file: 100 / count rounded half to even (12.5 gives 12).
int BatchGaugeStep(int fileCount);
