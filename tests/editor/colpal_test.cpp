/*
 * Tests the colour picker in two layers. First come the free rules: typed text to a clamped index,
 * cells to indices on a 16-column grid, and the outline colour for a cell. Then comes the dialog
 * itself: the index field and the grid's current cell follow each other, clicks and arrow keys
 * move the cell, outlines follow the rules, and showing either reads the colour map from
 * PalFileName or ends at once with Cancel. The modal cases go through ExecWith, which runs the
 * dialog for real with a time limit, and TearDown clears any dialog runner a test set.
 */
#include "DialogRun.h"
#include "EditorFixture.h"

#include "editor/ColPalRules.h"
#include "editor/Gui.h"
#include "editor/ColorPicker.h"

#include "support/FileBuilders.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// ---- The picker's rules, without a window ----------------------------------------------------

TEST(ColPalRules, TypedTextGivesAnIndexWithin0To255)
{
    const struct
    {
        const char *text;
        int index;
    } cases[] = {
        {"300", 255},
        {"-4", 0},
        {"x", 0},
        {"", 0},
        {"35", 35},
        {"255", 255},
        {"256", 255},
        {"007", 7},
        {" 9 ", 9},
        {"12a", 0},
        {"-0", 0},
        {"+17", 17},
        {"99999999999999999999", 255},
    };
    // Numbers clamp into 0..255, and that includes a digit string too long for an int. Text that
    // is not wholly a number gives 0, while spaces around it, a leading plus sign and leading
    // zeros are accepted. So "300" gives 255, "12a" gives 0 and "007" gives 7.
    for (const auto &c : cases)
        EXPECT_EQ(TypedIndex(QLatin1String(c.text)), c.index) << '"' << c.text << '"';
}

TEST(ColPalRules, CellsAndIndicesMapRowByRow)
{
    // Row by row with 16 columns, (column 3, row 2) is 2 * 16 + 3 = 35.
    EXPECT_EQ(CellIndex(3, 2), 35);
    EXPECT_EQ(CellIndex(15, 15), 255);
    // 17 lies in column 17 % 16 = 1 and row 17 / 16 = 1.
    EXPECT_EQ(IndexColumn(17), 1);
    EXPECT_EQ(IndexRow(17), 1);
    EXPECT_EQ(IndexColumn(255), 15);
    EXPECT_EQ(IndexRow(255), 15);
}

TEST(ColPalRules, OutlineShowsTheCurrentCellOnLightAndDarkColours)
{
    const struct
    {
        TRgb colour;
        bool current;
        QColor outline;
    } cases[] = {
        {{40, 40, 40}, true, Qt::black}, // sum 120
        {{39, 40, 40}, true, Qt::red},      {{0, 0, 0}, true, Qt::red},
        {{255, 255, 255}, true, Qt::black}, {{0, 0, 0}, false, Qt::white},
        {{40, 40, 40}, false, Qt::white},
    };
    // The channels are cast to int so the failure message streams them as numbers.
    for (const auto &c : cases)
        EXPECT_EQ(CellOutline(c.colour, c.current), c.outline)
            << int(c.colour.Red) << ' ' << int(c.colour.Green) << ' ' << int(c.colour.Blue);
}

// ---- The picker's window ---------------------------------------------------------------------

class ColourPicker : public EditorTest
{
protected:
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    void expectCurrent(int column, int row, const char *text)
    {
        EXPECT_EQ(picker.DrawGrid1->currentColumn(), column);
        EXPECT_EQ(picker.DrawGrid1->currentRow(), row);
        EXPECT_EQ(picker.ed_index->text(), QLatin1String(text));
    }
    void type(QWidget *target, int key, const QString &text = {})
    {
        // The key event carries its text, so the line edit inserts that text as if it had been
        // typed.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    TColPal picker;
};

TEST_F(ColourPicker, TypingKeepsTheFieldAndTheGridTogether)
{
    const struct
    {
        const char *typed;
        int column;
        int row;
        const char *shown;
    } cases[] = {
        {"17", 1, 1, "17"}, {"300", 15, 15, "255"}, {"-4", 0, 0, "0"},    {"q", 0, 0, "0"},
        {"35", 3, 2, "35"}, {"", 0, 0, "0"},        {"012", 12, 0, "12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Setting the text alone moves the grid, and the field is rewritten to the clamped index.
        // So "300" shows "255", and "012" becomes 12, which is column 12 of row 0.
        picker.ed_index->setText(QLatin1String(c.typed));
        expectCurrent(c.column, c.row, c.shown);
    }

    // Typed key by key: each key's text is read at once.
    picker.ed_index->clear();
    // An emptied field counts as index 0 and shows "0".
    expectCurrent(0, 0, "0");
    // The text is selected so the first key replaces the "0" instead of appending to it.
    picker.ed_index->selectAll();
    type(picker.ed_index, Qt::Key_2, QStringLiteral("2"));
    type(picker.ed_index, Qt::Key_5, QStringLiteral("5"));
    // "25" is 16 + 9, which is column 9 of row 1.
    expectCurrent(9, 1, "25");
    type(picker.ed_index, Qt::Key_9, QStringLiteral("9"));
    // "259" clamps to 255, and the field is rewritten to match.
    expectCurrent(15, 15, "255");
    EXPECT_EQ(picker.Index(), 255);
}

TEST_F(ColourPicker, ClicksAndArrowKeysMoveTheCurrentCell)
{
    // The click lands in the middle of cell (3, 2), well clear of its outline.
    const QPoint cell = picker.DrawGrid1->cellRect(3, 2).center();
    QMouseEvent press(QEvent::MouseButtonPress, cell, picker.DrawGrid1->mapToGlobal(cell),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picker.DrawGrid1, &press);
    expectCurrent(3, 2, "35");

    type(picker.DrawGrid1, Qt::Key_Right);
    expectCurrent(4, 2, "36");
    type(picker.DrawGrid1, Qt::Key_Down);
    expectCurrent(4, 3, "52");
    type(picker.DrawGrid1, Qt::Key_Home);
    // Home moves to column 0 on the same row, giving 3 * 16 = 48, and Left then stays at the edge.
    type(picker.DrawGrid1, Qt::Key_Left); // stops at the edge
    expectCurrent(0, 3, "48");
    picker.ed_index->setText(QStringLiteral("255"));
    // Down from the bottom row leaves the cell where it is.
    type(picker.DrawGrid1, Qt::Key_Down);
    expectCurrent(15, 15, "255");
}

TEST_F(ColourPicker, CurrentCellIsOutlinedAfterItsColour)
{
    TColorMap map = rampColorMap();
    map[17] = TRgb {40, 40, 40};
    map[18] = TRgb {39, 40, 40};
    picker.PalFileName = writeFile(QStringLiteral("dark.cmp"), cmpBytes(map));
    ASSERT_TRUE(picker.FormShow());
    // Resizing lays the grid out, so grab() paints the real cells without the dialog being shown.
    picker.resize(picker.size()); // laid out without being shown

    auto outlineOf = [this](int column, int row) {
        const QImage shown = picker.DrawGrid1->grab().toImage();
        const QRect cell = picker.DrawGrid1->cellRect(column, row);
        // Corners are outline, the middle is the colour itself.
        EXPECT_EQ(shown.pixel(cell.topLeft()), shown.pixel(cell.bottomRight()));
        return QColor(shown.pixel(cell.topLeft()));
    };
    auto fillOf = [this](int column, int row) {
        return QColor(picker.DrawGrid1->grab().toImage().pixel(
            picker.DrawGrid1->cellRect(column, row).center()));
    };

    // Entry 17 is (40, 40, 40), a sum of 120, so it gets a black outline. Its neighbour 18 is not
    // current, so it gets white.
    picker.ed_index->setText(QStringLiteral("17")); // a cel colour of 17
    EXPECT_EQ(outlineOf(1, 1), QColor(Qt::black));
    EXPECT_EQ(fillOf(1, 1), QColor(40, 40, 40));
    EXPECT_EQ(outlineOf(2, 1), QColor(Qt::white));

    picker.ed_index->setText(QStringLiteral("18"));
    // Entry 18 sums to 119, so as the current cell it is outlined in red.
    EXPECT_EQ(outlineOf(2, 1), QColor(Qt::red));
    EXPECT_EQ(outlineOf(1, 1), QColor(Qt::white));
}

TEST_F(ColourPicker, ShowingReadsTheColourMapOrEndsAtOnceWithCancel)
{
    picker.ed_index->setText(QStringLiteral("17"));

    // No colour map: Cancel before the picker is ever on screen, nothing changed.
    for (const QString &name :
         {path(QStringLiteral("missing.cmp")), writeFile(QStringLiteral("bad.cmp"), "CMPX")}) {
        SCOPED_TRACE(name.toStdString());
        picker.PalFileName = name;
        bool shown = false;
        // ExecWith's callback never runs when the dialog ends before showing, so shown stays false
        // and the result is Rejected.
        EXPECT_EQ(ExecWith(picker,
                           [&] {
                               shown = true;
                               picker.accept();
                           }),
                  QDialog::Rejected);
        EXPECT_FALSE(shown);
        // A failed read leaves the colour table at its default and the index field unchanged.
        EXPECT_EQ(picker.PalColors, TColorMap {});
        EXPECT_EQ(picker.ed_index->text(), QStringLiteral("17"));
    }

    // A colour map: read before the picker shows, then chosen from.
    picker.PalFileName = rampCmp();
    EXPECT_EQ(ExecWith(picker,
                       [&] {
                           // The map was already read when the callback ran, so it is loaded
                           // before the first paint.
                           EXPECT_TRUE(picker.isVisible());
                           EXPECT_EQ(picker.PalColors, rampColorMap());
                           picker.ed_index->setText(QStringLiteral("200"));
                           picker.bn_okay->click();
                       }),
              QDialog::Accepted);
    // The index chosen while the dialog was shown stays readable after it closes.
    EXPECT_EQ(picker.Index(), 200);
}
