// The colour picker: construction, showing, view mode.

#include "ColorPicker.h"

#include "DialogFrame.h"

#include "core/Procs.h"

TColPal::TColPal(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    SetFixedDialogFrame(*this);
    DrawGrid1->drawCell = [this](QPainter &painter, int column, int row, const QRect &rect) {
        DrawGrid1DrawCell(painter, column, row, rect);
    };
    connect(DrawGrid1, &DrawGrid::selectCell, this, &TColPal::DrawGrid1SelectCell);
    connect(ed_index, &QLineEdit::textChanged, this, &TColPal::ed_indexChange);
}

bool TColPal::FormShow()
{
    const bool read = ReadColorMap(PalFileName, PalColors);
    DrawGrid1->update();
    return read;
}

int TColPal::exec()
{
    // Ending the dialog from inside its own show would leave exec() waiting on a hidden window,
    // so the colour map is read before it is shown.
    if (!FormShow()) {
        done(QDialog::Rejected);
        return result();
    }
    return QDialog::exec();
}

void TColPal::SetViewMode(bool on)
{
    DrawGrid1->setEnabled(!on);
    bn_cancel->setVisible(!on);
    lb_index->setVisible(!on);
    ed_index->setVisible(!on);
}
