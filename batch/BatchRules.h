#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// The batch window's rules that need no window: which picked files the list takes, the folder
// label's short form, the directory part of a name, and where the status window and its gauge go.

// The directory part of a file name: the text before its last separator (on Windows also before a
// drive colon), without that separator, except that one following a drive colon or another
// separator stays, so a root keeps it ("/a.mat" gives "/", "C:\a.mat" gives "C:\"). A name
// without a separator gives "".
QString BatchDirectoryPart(const QString &fileName);

// The text of the folder label: a directory of fewer than 20 characters whole, a longer one as
// its drive part (a drive letter and colon or a network server and share on Windows, nothing
// elsewhere), a separator and "..", then its last 19 characters. A separator ends the text; one
// the directory already ends with (a root) is not doubled. Shown with the platform's separators.
QString ShortDirName(const QString &dir);

// What a pick of files adds to the batch list: the names whose extension, in any case, is .mat,
// .cws or .bmp, in the order given; the others are dropped without a word. A file of an archive
// ("ARCHIVE:NAME") is listed as "archive › name" and counts as in the archive's folder.
struct TBatchPick
{
    QStringList FileNames; // the full names
    QStringList Items; // the list's items: each name without its directory
    // The directory part of the first chosen name (accepted or not); meaningful only when a name
    // was accepted, since a pick that adds nothing changes nothing.
    QString Directory;

    bool isEmpty() const { return FileNames.isEmpty(); }
};
TBatchPick PickBatchFiles(const QStringList &names);

// Where the status window goes and how its gauge is laid out: its outer frame's top-left corner
// against the batch window's right edge, tops level; the gauge from half the status window's
// outer width (rounded half to even) to 10 pixels short of that half again.
struct TStatusLayout
{
    QPoint Place;
    int GaugeLeft = 0;
    int GaugeWidth = 0;
};
TStatusLayout StatusLayout(const QRect &batchFrame, int statusOuterWidth);
