// The archive dialog: an archive's textures or colour maps, a filter, and a preview of the current
// one.

#include "ArchiveDialog.h"

#include "DialogRunner.h"
#include "TexturePreview.h"

#include "core/GobArchive.h"
#include "core/Procs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column 0 shows the display form of the name, so the filter, the preview and selectedFiles read
// the archive's own name from this role instead.
constexpr int NameRole = Qt::UserRole; // the stored name, as the readers look it up

// A colour map's 256 colours as 16 rows of 16 squares.
QImage colourGrid(const TColorMap &map)
{
    constexpr int Square = 8;
    QImage grid(16 * Square, 16 * Square, QImage::Format_Indexed8);
    // A failed allocation gives a null grid, returned as is.
    if (grid.isNull())
        return grid;
    grid.setColorTable(ColorTable(map));
    for (int y = 0; y < grid.height(); ++y) {
        uchar *row = grid.scanLine(y);
        // Each index fills an 8 × 8 square, row by row: x = 20, y = 9 gives (9 / 8) * 16 + 20 / 8
        // = 16 + 2 = 18.
        for (int x = 0; x < grid.width(); ++x)
            row[x] = uchar((y / Square) * 16 + x / Square);
    }
    return grid;
}

bool choosable(const QTreeWidgetItem *item)
{
    // An entry may be previewed, opened or counted as selected only when the filter shows it and
    // setArchive left it enabled; null, as for an empty list's current item, is never choosable.
    return item && !item->isHidden() && (item->flags() & Qt::ItemIsEnabled);
}

} // namespace

TArchiveDialog::TArchiveDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ArchiveDialog"));
    lb_Archive = new QLabel(this);
    lb_Archive->setObjectName(QStringLiteral("lb_Archive"));
    lb_Archive->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    ed_Filter = new QLineEdit(this);
    ed_Filter->setObjectName(QStringLiteral("ed_Filter"));
    ed_Filter->setPlaceholderText(QStringLiteral("part of a name: wall, mat/01"));
    ed_Filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(ed_Filter);

    li_Files = new QTreeWidget(this);
    li_Files->setObjectName(QStringLiteral("li_Files"));
    li_Files->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    li_Files->setRootIsDecorated(false);
    li_Files->setUniformRowHeights(true);
    li_Files->setAllColumnsShowFocus(true);
    li_Files->header()->setStretchLastSection(false);
    li_Files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    li_Files->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    // The preview panel, as the open dialog's: the kind line above the picture.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PicturePanel"));
    PictureLabel = new QLabel(panel);
    PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
    auto *paintPanel = new QFrame(panel);
    paintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A plain widget with no paint code of its own: eventFilter paints the preview on it, so the
    // filter is installed at the end of the constructor and removed in the destructor.
    PaintBox = new QWidget(paintPanel);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setFixedSize(153, 141);
    auto *paintLayout = new QVBoxLayout(paintPanel);
    paintLayout->setContentsMargins(2, 2, 2, 2);
    paintLayout->addWidget(PaintBox);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(PictureLabel);
    panelLayout->addWidget(paintPanel);
    panelLayout->addStretch();

    bn_Buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    bn_Buttons->setObjectName(QStringLiteral("bn_Buttons"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(lb_Archive, 0, 0, 1, 3);
    grid->addWidget(filterLabel, 1, 0);
    grid->addWidget(ed_Filter, 1, 1);
    grid->addWidget(li_Files, 2, 0, 1, 2);
    // The preview panel spans the filter row and the list row in column 2; column 1 and the list
    // row take the spare space.
    grid->addWidget(panel, 1, 2, 2, 1);
    grid->addWidget(bn_Buttons, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    resize(640, 440);

    // PreviewTexture lives as long as the dialog: UpdatePreview only resets it and the destructor
    // frees it.
    InitTexture(PreviewTexture);
    PreviewText = QStringLiteral("[None]");
    connect(ed_Filter, &QLineEdit::textChanged, this, &TArchiveDialog::setFilter);
    // The current item drives the preview and the selection drives the Open button; in extended
    // selection mode the two can differ.
    connect(li_Files, &QTreeWidget::currentItemChanged, this, &TArchiveDialog::UpdatePreview);
    connect(li_Files, &QTreeWidget::itemSelectionChanged, this, &TArchiveDialog::updateButtons);
    // Activating a disabled or hidden entry does nothing; only a choosable one closes the dialog
    // as accepted.
    connect(li_Files, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (choosable(item))
            accept();
    });
    connect(bn_Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bn_Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    PaintBox->installEventFilter(this);
}

TArchiveDialog::~TArchiveDialog()
{
    // PaintBox is deleted later by the QWidget base, so the filter goes first and no event reaches
    // eventFilter after this dialog's own part is gone.
    PaintBox->removeEventFilter(this);
    FreeTexture(PreviewTexture);
}

TReadResult TArchiveDialog::setArchive(const QString &fileName, TFileKind kind)
{
    m_archive = fileName;
    m_kind = kind;
    // The old entries and filter are cleared even when the archive then fails to open, so a failed
    // open leaves an empty list rather than the previous archive's.
    li_Files->clear();
    ed_Filter->clear();
    lb_Archive->setText(QStringLiteral("Archive: ") + ShownFileName(fileName));
    TGobArchive archive;
    const TReadResult opened = archive.open(fileName);
    if (opened) {
        QList<QTreeWidgetItem *> items;
        // Stored names met so far; the first entry of a name keeps its state and each later one is
        // marked.
        QSet<QByteArray> seen;
        for (int i = 0; i < archive.count(); ++i) {
            const QString name = archive.name(i);
            if (KindOf(name) != kind)
                continue;
            // Column 1 shows the size with the grouping of the user's locale.
            auto *item
                = new QTreeWidgetItem({DisplayFileName(name), QLocale().toString(archive.size(i))});
            item->setData(0, NameRole, name);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            // An entry whose lookup form differs from its stored bytes, or whose stored bytes were
            // already seen, stays listed but disabled and unselectable, with the reason as its
            // tooltip.
            const QByteArray stored = archive.storedName(i);
            QString unread;
            if (GobLookupName(name) != stored)
                unread = QStringLiteral("The game never finds this file: its name holds capitals "
                                        "or \"/\".");
            else if (seen.contains(stored))
                unread = QStringLiteral("A second file of this name: the game reads the first.");
            // Inserted for every entry, readable or not, so a later entry of the same stored name
            // is also marked.
            seen.insert(stored);
            if (!unread.isEmpty()) {
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
                item->setToolTip(0, unread);
            }
            items << item;
        }
        li_Files->addTopLevelItems(items);
    }
    // With the list new and no item current, the empty filter shows every row and makes the first
    // choosable one current.
    setFilter(QString());
    UpdatePreview();
    updateButtons();
    // The caller shows the open error; the dialog reports nothing itself.
    return opened;
}

void TArchiveDialog::setMultiSelection(bool several)
{
    li_Files->setSelectionMode(several ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
}

QStringList TArchiveDialog::selectedFiles() const
{
    QStringList files;
    // Walks all rows in list order rather than the selection, so files come in the order they were
    // listed, and a hidden or disabled row is left out even while still selected.
    for (int i = 0; i < li_Files->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = li_Files->topLevelItem(i);
        if (item->isSelected() && choosable(item))
            files << ArchiveEntryFileName(m_archive, item->data(0, NameRole).toString());
    }
    return files;
}

void TArchiveDialog::setFilter(const QString &text)
{
    // Names are matched with backslashes, so a filter typed with "/" finds names stored with "\";
    // the match is a case-insensitive substring, and an empty filter matches every row.
    const QString wanted = QString(text).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < li_Files->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = li_Files->topLevelItem(i);
        item->setHidden(!item->data(0, NameRole).toString().contains(wanted, Qt::CaseInsensitive));
        if (!first && choosable(item))
            first = item;
    }
    // A current row that is still choosable stays; otherwise the first choosable row becomes
    // current and its change signal redraws the preview. With none choosable the preview is
    // redrawn here and shows [None].
    if (!choosable(li_Files->currentItem()) && first)
        li_Files->setCurrentItem(first);
    else
        UpdatePreview();
    // Hiding rows can drop selected ones from selectedFiles, so Open is checked again.
    updateButtons();
}

void TArchiveDialog::UpdatePreview()
{
    // Cleared first, so a failure below leaves [None] and no picture.
    ResetTexture(PreviewTexture);
    PreviewText = QStringLiteral("[None]");
    PreviewPicture = QImage();
    PictureLabel->clear();
    const QTreeWidgetItem *item = li_Files->currentItem();
    // Whatever goes wrong with the file only leaves the preview empty.
    try {
        if (choosable(item)) {
            const QString name
                = ArchiveEntryFileName(m_archive, item->data(0, NameRole).toString());
            QImage picture;
            TColorMap map {};
            if (m_kind == TFileKind::Mat) {
                // A MAT counts as shown only when rendering succeeds and gives a picture.
                if (RenderMatPreview(name, PreviewTexture, picture) && !picture.isNull()) {
                    PreviewPicture = picture;
                    PictureLabel->setText(PreviewKindLine(PreviewTexture));
                } else {
                    PreviewText = QStringLiteral("Invalid MAT");
                }
            } else if (ReadColorMap(name, map)) {
                PreviewPicture = colourGrid(map);
                PictureLabel->setText(QStringLiteral("Color Map"));
            } else {
                PreviewText = QStringLiteral("Not a color map");
            }
        }
    } catch (...) {
        PreviewPicture = QImage();
        PictureLabel->clear();
    }
    PaintBox->update();
}

void TArchiveDialog::updateButtons()
{
    // Open is enabled only while at least one selected row is choosable.
    bn_Buttons->button(QDialogButtonBox::Open)->setEnabled(!selectedFiles().isEmpty());
}

bool TArchiveDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox && event->type() == QEvent::Paint) {
        QPainter painter(PaintBox);
        // Returning true keeps the widget's own paint handling from running after PaintPreview.
        PaintPreview(painter, *PaintBox, PreviewPicture, PreviewText);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString ArchiveNameFilter()
{
    return QStringLiteral("Jedi Knight Archives (*.gob *.goo)");
}

// One dialog per caller is kept through `dialog`, created with `parent` on first use so that Qt's
// parent deletes it; the chosen entries come back as archive file names, or nothing on a failed
// open or a cancel.
QStringList PickFromArchive(QWidget *parent, TArchiveDialog *&dialog, const QString &caption,
                            const QString &archive, TFileKind kind, bool several)
{
    if (!dialog)
        dialog = new TArchiveDialog(parent);
    dialog->setWindowTitle(caption);
    dialog->setMultiSelection(several);
    // An archive that cannot be opened shows its error and the dialog is never shown.
    if (const TReadResult opened = dialog->setArchive(archive, kind); !opened) {
        ShowError(opened.Error);
        return {};
    }
    if (RunDialog(*dialog) != QDialog::Accepted)
        return {};
    // Read after the dialog closes; its list stays until the next setArchive.
    return dialog->selectedFiles();
}
