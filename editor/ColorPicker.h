#pragma once

#include "ui_ColorPicker.h"

#include "core/Texture.h"

#include <QDialog>
#include <QString>

class QPainter;

// The colour picker: shows the 256 colours of a colour map as a 16 x 16 grid and lets the user
// choose one palette index by clicking a cell or typing the index. The editor's colour button
// chooses a cel's colour with it; the options dialog shows a colour map with it in view mode.
// Made once and kept: the index typed last stays in ed_index between uses.
//
// Use: set PalFileName, write the starting index into ed_index (its change handler makes that
// cell current), run it modally (RunDialog). On OK, Index() is the chosen index.
class TColPal : public QDialog, public Ui::ColPal
{
    Q_OBJECT

public:
    explicit TColPal(QWidget *parent = nullptr);

    TColorMap PalColors {}; // filled from PalFileName each time the picker is shown
    QString PalFileName; // the colour map to show: a disk file or a host file name (">name")

    // The index the field stands for, always within 0..255.
    int Index() const;

    // Reads PalFileName into PalColors; false, with PalColors unchanged, when it is no colour map.
    bool FormShow();
    // The picker shown modally. FormShow runs first; when the file is no colour map the dialog
    // ends at once with the Cancel result and is never on screen.
    int exec() override;

    // View mode, for looking at a colour map without choosing: the grid does not react, and
    // Cancel and the index field are hidden. Off restores them.
    void SetViewMode(bool on);

    // Handlers (ColorPicker_index.cpp).
    void DrawGrid1DrawCell(QPainter &painter, int column, int row, const QRect &rect);
    void DrawGrid1SelectCell(int column, int row);
    void ed_indexChange();
    // Shows index in the field and makes its cell current, with both handlers detached.
    void ShowIndex(int index);
};
