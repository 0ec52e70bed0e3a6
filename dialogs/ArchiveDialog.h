#pragma once

#include "core/FileErrors.h"
#include "core/FileNames.h"
#include "core/Texture.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QWidget;

// The dialog that chooses files inside one of the game's archives (GOB, GOO): the archive's
// textures (or colour maps) in the order of its index with their sizes, a filter by name, and
// beside them a preview of the current one, a texture's first cel as the open dialog shows it
// (through the current colour map) or a colour map's 256 colours. A file the game never finds
// (a name with capitals or "/", the second of one name) is listed but cannot be chosen. The
// chosen files are named "ARCHIVE:NAME", as the core's readers take them.
class TArchiveDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TArchiveDialog(QWidget *parent = nullptr);
    ~TArchiveDialog() override;

    // Lists the archive's files of `kind` (Mat or ColorMap) and selects the first that can be
    // chosen. An archive that does not open or is damaged leaves the list empty: the error.
    TReadResult setArchive(const QString &fileName, TFileKind kind);
    const QString &archive() const { return m_archive; }
    // Several files may be chosen at once (the batch window's).
    void setMultiSelection(bool several);
    // The chosen files as "ARCHIVE:NAME", in list order.
    QStringList selectedFiles() const;

    // Shows only the files whose name holds the text, in any case ("/" standing for "\"), and
    // selects the first of them when the selection was filtered away.
    void setFilter(const QString &text);
    // Reads the current file and shows what it holds.
    void UpdatePreview();

    QLabel *lb_Archive = nullptr;
    QLineEdit *ed_Filter = nullptr;
    QTreeWidget *li_Files = nullptr;
    QLabel *PictureLabel = nullptr; // the kind line, as the open dialog's
    QWidget *PaintBox = nullptr;
    QDialogButtonBox *bn_Buttons = nullptr;
    // What the paint box shows; null when there is nothing to show, PreviewText then.
    QImage PreviewPicture;
    QString PreviewText;
    // The current texture is read into this one, the dialog's own.
    TTexture PreviewTexture;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButtons();
    QString m_archive;
    TFileKind m_kind = TFileKind::Mat;
};

// The file dialogs' filter of archives.
QString ArchiveNameFilter();

// Runs the archive dialog (`dialog`, made as a child of `parent` at its first use) on the files
// of `kind` in `archive`: the chosen "ARCHIVE:NAME" names, empty after Cancel. An archive that
// does not open is shown in the error's box, and nothing is chosen.
QStringList PickFromArchive(QWidget *parent, TArchiveDialog *&dialog, const QString &caption,
                            const QString &archive, TFileKind kind, bool several = false);
