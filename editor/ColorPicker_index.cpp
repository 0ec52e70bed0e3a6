// The colour picker's grid and index field, which always show the same index.

#include "ColorPicker.h"

#include "ColPalRules.h"

#include <QPainter>
#include <QSignalBlocker>

int TColPal::Index() const
{
    return TypedIndex(ed_index->text());
}

void TColPal::DrawGrid1DrawCell(QPainter &painter, int column, int row, const QRect &rect)
{
    const TRgb &colour = PalColors[CellIndex(column, row)];
    const bool current = column == DrawGrid1->currentColumn() && row == DrawGrid1->currentRow();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(CellOutline(colour, current), 0));
    painter.setBrush(QColor(colour.Red, colour.Green, colour.Blue));
    // A one-pixel outline drawn over the cell's own pixels, its last row and column included.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

void TColPal::DrawGrid1SelectCell(int column, int row)
{
    ShowIndex(CellIndex(column, row));
}

void TColPal::ed_indexChange()
{
    ShowIndex(TypedIndex(ed_index->text()));
}

void TColPal::ShowIndex(int index)
{
    {
        const QSignalBlocker detached(ed_index);
        const QString text = QString::number(index);
        // Setting the same text again would move the cursor while the user types.
        if (ed_index->text() != text)
            ed_index->setText(text);
    }
    const QSignalBlocker detached(DrawGrid1);
    DrawGrid1->setCurrentCell(IndexColumn(index), IndexRow(index));
}
