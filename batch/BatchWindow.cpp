// The batch window: construction from the form BatchWindow.ui, showing and closing, and the status
// window kept against its right edge.

#include "BatchWindow.h"

#include "BatchWindow_p.h"
#include "StatusWindow.h"

#include "batch/BatchRules.h"
#include "core/Message.h"
#include "core/Procs.h"
#include "dialogs/ArchiveDialog.h"
#include "dialogs/MatOpen.h"
#include "dialogs/PaletteDialog.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>


namespace {

// The files a batch run takes. Qt splits a filter's patterns at blanks, so the last one lists
// them without the semicolons that would become part of each pattern.
const QStringList SourceFilters {QStringLiteral("Jedi Knight Textures (*.mat)"),
                                 QStringLiteral("256 Color Bitmap (*.bmp)"),
                                 QStringLiteral("PNG Image (*.png)"),
                                 QStringLiteral("Celwright Script (*.cws)"),
                                 ArchiveNameFilter(),
                                 QStringLiteral("All convertable files (*.mat *.bmp *.png *.cws)")};

} // namespace

Tm_batch::Tm_batch(QWidget *parent)
    : QDialog(parent)
    , BatchTexture(m_run.BatchTexture)
{
    setupUi(this);
    // A fixed border with the system menu and a help button; the window system places it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    completeForm();
    connectHandlers();
    FormCreate();
}

Tm_batch::~Tm_batch()
{
    // The field loses the focus while the window is taken apart; that is no leaving it.
    ed_Pal->removeEventFilter(this);
    FormDestroy();
}

// What the form cannot hold: the pictures and the title's size in pixels.
void Tm_batch::completeForm()
{
    const struct
    {
        QAbstractButton *button;
        BatchGlyph glyph;
    } pictures[] = {
        {bn_SelFiles, BatchGlyph::AddFiles},    {bn_SelQuarry, BatchGlyph::AddFromHost},
        {bn_DelFiles, BatchGlyph::RemoveFiles}, {bn_ClearFiles, BatchGlyph::ClearList},
        {bn_Pal, BatchGlyph::OpenPalette},      {bn_QuarryPal, BatchGlyph::HostPalette},
        {bn_SelDest, BatchGlyph::Folder},       {bn_Convert, BatchGlyph::Convert},
        {bn_Close, BatchGlyph::Close},
    };
    for (const auto &picture : pictures)
        picture.button->setIcon(MakeBatchGlyph(picture.glyph));

    // The title has 24-pixel characters; where Arial is missing and a wider family stands in, it
    // takes the largest size at which it still fits its label.
    QFont title = lb_MAT_Type->font();
    for (int pixels = 24; pixels >= 8; --pixels) {
        title.setPixelSize(pixels);
        if (QFontMetrics(title).horizontalAdvance(lb_MAT_Type->text()) <= lb_MAT_Type->width())
            break;
    }
    lb_MAT_Type->setFont(title);
}

TMatOpenPictureDialog *Tm_batch::matOpenDialog()
{
    if (!MatOpenDialog) {
        MatOpenDialog = new TMatOpenPictureDialog(this);
        MatOpenDialog->setObjectName(QStringLiteral("MatOpenDialog"));
        MatOpenDialog->setWindowTitle(QStringLiteral("Select files to convert..."));
        MatOpenDialog->setFileMode(QFileDialog::ExistingFiles);
        MatOpenDialog->setNameFilters(SourceFilters);
        MatOpenDialog->setOption(QFileDialog::ReadOnly, false);
    }
    return MatOpenDialog;
}

QFileDialog *Tm_batch::palOpenDialog()
{
    if (!PalOpenDialog) {
        PalOpenDialog = new QFileDialog(this);
        PalOpenDialog->setObjectName(QStringLiteral("PalOpenDialog"));
    }
    return PalOpenDialog;
}

QFileDialog *Tm_batch::saveDialog()
{
    // Only a folder is chosen: a folder chooser, where the original offered a save dialog.
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this, QStringLiteral("Convert to..."));
        SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        SaveDialog->setFileMode(QFileDialog::Directory);
        SaveDialog->setOption(QFileDialog::ShowDirsOnly, true);
    }
    return SaveDialog;
}

void Tm_batch::connectHandlers()
{
    const struct
    {
        QAbstractButton *button;
        void (Tm_batch::*handler)();
    } buttons[] = {
        {bn_SelFiles, &Tm_batch::bn_SelFilesClick},
        {bn_SelQuarry, &Tm_batch::bn_SelQuarryClick},
        {bn_DelFiles, &Tm_batch::bn_DelFilesClick},
        {bn_ClearFiles, &Tm_batch::bn_ClearFilesClick},
        {bn_SelDest, &Tm_batch::bn_SelDestClick},
        {bn_Pal, &Tm_batch::bn_PalClick},
        {bn_QuarryPal, &Tm_batch::bn_QuarryPalClick},
        {bn_Convert, &Tm_batch::bn_ConvertClick},
    };
    for (const auto &button : buttons)
        connect(button.button, &QAbstractButton::clicked, this,
                BatchCommand([this, handler = button.handler] { (this->*handler)(); }));
    connect(bn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // Return commits the field as leaving it does.
    connect(ed_Pal, &QLineEdit::returnPressed, this, BatchCommand([this] { ed_PalExit(); }));
    ed_Pal->installEventFilter(this);
}

void Tm_batch::SetStatusWindow(TmStatus *status)
{
    m_status = status;
    if (status)
        status->BatchWindow = this;
}

TmStatus *Tm_batch::statusWindow()
{
    // The editor makes it with this window; a window used on its own (in tests, say) makes its
    // own.
    if (!m_status)
        SetStatusWindow(new TmStatus(this));
    return m_status;
}

void Tm_batch::SetStartFolders(const QString &folder, const QString &paletteFolder)
{
    matOpenDialog()->setDirectory(folder);
    lb_Dir->setText(ShortDirName(folder));
    palOpenDialog()->setDirectory(paletteFolder);
    saveDialog()->setDirectory(folder);
    ed_Dest->setText(QDir::toNativeSeparators(folder));
}

// ---- Creation, showing, closing --------------------------------------------------------------

void Tm_batch::FormCreate()
{
    // The run's texture is made with the window (TBatchRun).
    FileNames.clear();
}

void Tm_batch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunReportedCommand([this] { FormShow(); });
}

void Tm_batch::FormShow()
{
    if (li_Files->count() == 0)
        UpdateButtons();
    ResetTexture(BatchTexture);
    StatusFollows = true;
}

void Tm_batch::done(int result)
{
    RunReportedCommand([this] { FormClose(); });
    QDialog::done(result);
}

void Tm_batch::FormClose()
{
    li_Files->clear();
    FileNames.clear();
    // Convert follows at the next showing, which finds the list empty.
    bn_ClearFiles->setEnabled(false);
    bn_DelFiles->setEnabled(false);
    if (m_status)
        m_status->hide();
}

void Tm_batch::FormDestroy()
{
    FileNames.clear();
    FreeTexture(BatchTexture);
}

// ---- The status window at the right edge -----------------------------------------------------

void Tm_batch::placeStatusWindow()
{
    if (m_status)
        m_status->move(StatusLayout(frameGeometry(), m_status->frameGeometry().width()).Place);
}

void Tm_batch::FormResize()
{
    placeStatusWindow();
}

void Tm_batch::WMMove()
{
    if (StatusFollows)
        placeStatusWindow();
}

void Tm_batch::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void Tm_batch::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    WMMove();
}

bool Tm_batch::eventFilter(QObject *watched, QEvent *event)
{
    if (LeavesPaletteField(watched, ed_Pal, event)) {
        if (IsColorMap(ed_Pal->text())) {
            RunReportedCommand([this] { ed_PalExit(); });
        } else {
            // The warning is a modal box: shown from inside a focus change it would swallow the
            // mouse release of the click that moved the focus, so it waits for that click to end
            // (Convert takes it first, see bn_ConvertClick).
            m_palExitPending = true;
            QTimer::singleShot(0, this, BatchCommand([this] {
                                   if (m_palExitPending)
                                       ed_PalExit();
                               }));
        }
    }
    return QDialog::eventFilter(watched, event);
}
