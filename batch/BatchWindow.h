#pragma once

#include "ui_BatchWindow.h"

#include "batch/BatchRun.h"
#include "batch/StatusWindow.h"
#include "core/Texture.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QFileDialog;
class QLineEdit;
class TArchiveDialog;
class TMatOpenPictureDialog;

// The batch conversion window: the user lists source files (from disk, or from the host editor
// in plug-in mode), chooses the colour map, two options and the destination folder, and converts
// them all with "&Convert!": MATs into build scripts with their BMPs, BMPs into one-cel MATs,
// scripts into MATs. The run reports into the status window, which this window keeps at its
// right edge. The colour map is the editor's too: PaletteFileName and CurrentColorMap are shared,
// and a palette chosen here is written into the editor's palette field (not one from the host).
//
// Made at the editor's first use of it, before the status window (SetStatusWindow links them).
// Use (the editor's Batch Conversion command and a drop of several files): ed_Pal :=
// PaletteFileName, SetStartFolders, optionally AddFiles, then RunDialog; it closes with Rejected.
class Tm_batch : public QDialog, public Ui::m_batch
{
    Q_OBJECT

public:
    explicit Tm_batch(QWidget *parent = nullptr);
    ~Tm_batch() override;

    // The status window the run reports to and this window keeps at its right edge; the two
    // are linked both ways. Without one, the first run makes its own.
    void SetStatusWindow(TmStatus *status);
    TmStatus *StatusWindow() const { return m_status; }
    // The editor's palette field; the palette commands write the chosen name into it too.
    QPointer<QLineEdit> EditorPal;

    // What the editor sets before showing the window: the file dialog's folder, the folder
    // label (ShortDirName), the destination field and the destination dialog's folder from
    // `folder`; the palette dialog's folder from `paletteFolder`.
    void SetStartFolders(const QString &folder, const QString &paletteFolder);

    // Adds the picked names that are MATs, scripts or BMPs (full paths) to the list; when any
    // was accepted, the folder label, the destination and the file dialog's folder follow the
    // first picked name's folder. Returns whether any was accepted.
    bool AddFiles(const QStringList &names);
    // The button-state rule: Convert, Clear List and Remove Files enabled while the list holds a
    // file.
    void UpdateButtons();

    // One entry per listed file, in the list's order: a disk file's full path or a host file
    // name (">name"); li_Files holds the same entries as shown.
    QStringList FileNames;
    // The window's own texture, into which each file of a run is read.
    TTexture &BatchTexture;
    // False until the window has been shown once; then a move places the status window.
    bool StatusFollows = false;

    // Its dialogs: the preview open dialog for the files, the palette dialog (made anew for each
    // use, in the folder of the one before), and the folder chooser of the destination. Each is
    // made at its first use, through the functions below: a file dialog takes long to make.
    TMatOpenPictureDialog *MatOpenDialog = nullptr;
    // The archive dialog of an archive chosen among the files, made at its first use.
    TArchiveDialog *ArchiveDialog = nullptr;
    QFileDialog *PalOpenDialog = nullptr;
    QFileDialog *SaveDialog = nullptr;
    TMatOpenPictureDialog *matOpenDialog();
    QFileDialog *palOpenDialog();
    QFileDialog *saveDialog();

    // Handlers (BatchWindow.cpp): creation, showing, closing and destruction.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    // The status window back against this window's right edge.
    void FormResize();
    void WMMove();

    // The file list and the destination (BatchWindow_files.cpp).
    void bn_SelFilesClick();
    void bn_SelQuarryClick();
    void bn_DelFilesClick();
    void bn_ClearFilesClick();
    void bn_SelDestClick();

    // The palette (BatchWindow_palette.cpp).
    void ed_PalExit();
    void bn_PalClick();
    void bn_QuarryPalClick();

    // The run (BatchWindow_run.cpp).
    void bn_ConvertClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void completeForm();
    void connectHandlers();
    void placeStatusWindow();
    TmStatus *statusWindow();
    QStringList listItems() const;
    // The palette warning; the default palette takes the failed one's place here and, unless it
    // came from the host, in the editor's field.
    void fallBackToDefaultPalette(bool editorToo);
    void takePalette(const QString &name, bool editorToo);

    TBatchRun m_run;
    QPointer<TmStatus> m_status;
    bool m_inPalExit = false;
    // A palette typed into the field is committed once the click that left it has ended.
    bool m_palExitPending = false;
};
