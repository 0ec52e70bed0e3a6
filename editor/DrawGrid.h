#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// A grid whose cells the program draws: columns x rows of equal cells with one-pixel grid lines
// between and around them, no scroll bars, no border, and one current cell. The user makes a
// cell current by clicking it (or dragging over the cells) or with the arrow, Home and End keys;
// `selectCell` is raised whenever the current cell changes, from the user or from code, so code
// that moves it on purpose blocks the signal.
class DrawGrid : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int columnCount READ columnCount WRITE setColumnCount)
    Q_PROPERTY(int rowCount READ rowCount WRITE setRowCount)
    Q_PROPERTY(int cellWidth READ cellWidth WRITE setCellWidth)
    Q_PROPERTY(int cellHeight READ cellHeight WRITE setCellHeight)

public:
    explicit DrawGrid(QWidget *parent = nullptr);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    void setColumnCount(int count);
    void setRowCount(int count);
    void setCellWidth(int width);
    void setCellHeight(int height);

    int currentColumn() const { return m_column; }
    int currentRow() const { return m_row; }
    // Makes (column, row) current, held inside the grid; raises selectCell when it moved.
    void setCurrentCell(int column, int row);

    // The cell's rectangle inside the widget, grid lines excluded.
    QRect cellRect(int column, int row) const;
    // The cell under a point; false on a grid line or outside the cells.
    bool cellAt(const QPoint &point, int &column, int &row) const;
    // The size that shows every cell and line.
    QSize sizeHint() const override;

    // Draws one cell into its rectangle; without it cells are left blank.
    std::function<void(QPainter &painter, int column, int row, const QRect &rect)> drawCell;

signals:
    void selectCell(int column, int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutChanged();

    int m_columns = 16;
    int m_rows = 16;
    int m_cellWidth = 14;
    int m_cellHeight = 14;
    int m_column = 0;
    int m_row = 0;
};
