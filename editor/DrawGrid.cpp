/*
 * Derives every cell position, hit test and size hint from one pitch, cell size plus a one-pixel
 * line. Mouse, drag and keys all move the current cell through setCurrentCell, which clamps into
 * the grid, repaints only the old and new cells and signals only on a real move.
 */
#include "DrawGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int LineWidth = 1;
}

DrawGrid::DrawGrid(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void DrawGrid::setColumnCount(int count)
{
    m_columns = qMax(1, count);
    layoutChanged();
}

void DrawGrid::setRowCount(int count)
{
    m_rows = qMax(1, count);
    layoutChanged();
}

void DrawGrid::setCellWidth(int width)
{
    m_cellWidth = qMax(1, width);
    layoutChanged();
}

void DrawGrid::setCellHeight(int height)
{
    m_cellHeight = qMax(1, height);
    layoutChanged();
}

void DrawGrid::layoutChanged()
{
    // Shrinking the grid can leave the current cell outside it; it is pulled to the last column or
    // row without raising selectCell.
    m_column = qMin(m_column, m_columns - 1);
    m_row = qMin(m_row, m_rows - 1);
    updateGeometry();
    update();
}

void DrawGrid::setCurrentCell(int column, int row)
{
    column = qBound(0, column, m_columns - 1);
    row = qBound(0, row, m_rows - 1);
    // Clamping makes an arrow at an edge land on the same cell, which returns here without repaint
    // or signal.
    if (column == m_column && row == m_row)
        return;
    // Both cells change their outline.
    update(cellRect(m_column, m_row));
    m_column = column;
    m_row = row;
    update(cellRect(m_column, m_row));
    emit selectCell(m_column, m_row);
}

QRect DrawGrid::cellRect(int column, int row) const
{
    // Each cell sits after a line: with 14-pixel cells, column 2 starts at 1 + 2 * 15 = 31 and
    // spans 31..44.
    return QRect(LineWidth + column * (m_cellWidth + LineWidth),
                 LineWidth + row * (m_cellHeight + LineWidth), m_cellWidth, m_cellHeight);
}

bool DrawGrid::cellAt(const QPoint &point, int &column, int &row) const
{
    if (point.x() < 0 || point.y() < 0)
        return false;
    // x = 15 is the line after column 0: (15 - 1) / 15 gives column 0, but cellRect(0, r) ends at
    // 14, so contains rejects it.
    const int c = (point.x() - LineWidth) / (m_cellWidth + LineWidth);
    const int r = (point.y() - LineWidth) / (m_cellHeight + LineWidth);
    if (c >= m_columns || r >= m_rows || !cellRect(c, r).contains(point))
        return false;
    column = c;
    row = r;
    return true;
}

QSize DrawGrid::sizeHint() const
{
    return QSize(LineWidth + m_columns * (m_cellWidth + LineWidth),
                 LineWidth + m_rows * (m_cellHeight + LineWidth));
}

void DrawGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The lines are the background showing between the cells.
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const QRect cell = cellRect(column, row);
            // Cells outside the repainted area are skipped, so setCurrentCell's two small updates
            // redraw just two cells.
            if (!event->rect().intersects(cell))
                continue;
            painter.fillRect(cell, palette().color(QPalette::Base));
            if (drawCell) {
                painter.save();
                drawCell(painter, column, row, cell);
                painter.restore();
            }
        }
    }
}

void DrawGrid::mousePressEvent(QMouseEvent *event)
{
    int column = 0;
    int row = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), column, row))
        setCurrentCell(column, row);
    QWidget::mousePressEvent(event);
}

void DrawGrid::mouseMoveEvent(QMouseEvent *event)
{
    int column = 0;
    int row = 0;
    // buttons() rather than button(): during a move button() is NoButton, so the held left button
    // is read from the state.
    if ((event->buttons() & Qt::LeftButton) && cellAt(event->position().toPoint(), column, row))
        setCurrentCell(column, row);
    QWidget::mouseMoveEvent(event);
}

void DrawGrid::keyPressEvent(QKeyEvent *event)
{
    // As in any grid: the arrows move one cell and stop at the edges, Home and End go to the
    // ends of the row, with Ctrl to the first and the last cell.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentCell(m_column - 1, m_row);
        break;
    case Qt::Key_Right:
        setCurrentCell(m_column + 1, m_row);
        break;
    case Qt::Key_Up:
        setCurrentCell(m_column, m_row - 1);
        break;
    case Qt::Key_Down:
        setCurrentCell(m_column, m_row + 1);
        break;
    case Qt::Key_Home:
        setCurrentCell(0, ctrl ? 0 : m_row);
        break;
    case Qt::Key_End:
        setCurrentCell(m_columns - 1, ctrl ? m_rows - 1 : m_row);
        break;
    // Other keys go to QWidget, which ignores them so they pass on to the parent widget.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
