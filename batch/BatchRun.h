#pragma once

#include "core/Procs.h"
#include "core/o_struct.h"

#include <QString>
#include <QStringList>

// The batch conversion run, without widgets: MAT files become build scripts with their BMPs,
// BMP files one-cel MATs, build scripts MATs. The batch window's status window and the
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
};

// Inputs holding the settings and the colour map in use (the core's variables), for the batch
// window to add its list and check boxes to.
TBatchInputs BatchInputsInUse();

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
    // that cannot be created) ends the run at that file: no "Done!", the rest not processed.
    TBatchResult run(const TBatchInputs &inputs, TBatchSink &sink);

    // The run's own texture; it keeps the last file's texture until the next run.
    TTexture BatchTexture;
};

// The gauge's step for one file: 100 / count rounded half to even (12.5 gives 12).
int BatchGaugeStep(int fileCount);
