/*
 * Tests TMatOpenPictureDialog, a file dialog with a preview panel. For each kind of file,
 * UpdatePreview sets the kind label, the preview text, the Preview button and the picture. The
 * paint box shrinks or centres the picture, and the Preview window enlarges it and closes on Esc.
 * Further tests cover the width given to the detail columns and choosing several files while one
 * is previewed. SetUp writes game.cmp as PaletteFileName, with a map unlike the test BMPs'
 * palette, so pixels show which palette drew them.
 */
#include "DialogFixture.h"

#include "dialogs/MatOpen.h"
#include "dialogs/PreviewRules.h"

#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

class MatOpen : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // A colour map unlike the test BMPs' own palette, so that the preview shows which of
        // the two it drew through.
        for (int i = 0; i < 256; ++i)
            map[i] = TRgb {std::uint8_t(255 - i), std::uint8_t(i / 3), std::uint8_t(i)};
        PaletteFileName = writeFile(QStringLiteral("game.cmp"), cmpBytes(map));
    }
    QRgb mapped(int index) const { return qRgb(map[index].Red, map[index].Green, map[index].Blue); }

    TColorMap map;
};

TEST_F(MatOpen, EachKindOfFileGivesItsKindLineTextAndButton)
{
    // The BMP is three pixels wide; the expected message reports it as 3 x 4 and suggests 4 x 4.
    BmpFields oddWidth;
    oddWidth.width = 3;
    oddWidth.palette = QList<QRgb>(256, qRgb(1, 2, 3));
    oddWidth.pixels = QByteArray(12, '\1');
    // At 24 bits per pixel it is rejected as not a 256-colour BMP.
    BmpFields fullColour;
    fullColour.bitsPerPixel = 24;
    fullColour.pixels = QByteArray(48, '\x40');
    MatBytes cut; // three texture records promised, none there
    cut.header(2, 3);
    // A header declaring 31 cels, one over the reader's limit of 30.
    MatBytes tooMany;
    tooMany.header(2, 31);

    // For each file the test expects the kind label, the preview text, the picture size (empty
    // when there is none) and the colour of pixel (0, 0).
    const struct
    {
        QString name;
        QString label;
        QString text;
        QSize picture;
        QRgb topLeft = 0; // the picture's pixel (0, 0)
    } cases[] = {
        {writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}, {}}, 32, 16, 2)),
         QStringLiteral("Texture; Multiple"),
         QStringLiteral("[None]"),
         {32, 16},
         mapped(patternPixel(0, 0, 0))},
        {writeFile(QStringLiteral("cut.mat"), cut.bytes), {}, QStringLiteral("Invalid MAT"), {}},
        {writeFile(QStringLiteral("red.mat"), colorMat({17})),
         QStringLiteral("Color"),
         QStringLiteral("[None]"),
         {64, 64},
         mapped(17)},
        {path(QStringLiteral("missing.mat")), {}, QStringLiteral("Invalid MAT"), {}},
        {writeFile(QStringLiteral("blink.mat"), colorMat({17, 40})),
         QStringLiteral("Color; Multiple"),
         QStringLiteral("[None]"),
         {64, 64},
         mapped(17)},
        {writeFile(QStringLiteral("text.mat"), "no texture at all"),
         {},
         QStringLiteral("Invalid MAT"),
         {}},
        {writeFile(QStringLiteral("tile.bmp"), patternBmp(16, 8, 3)),
         QStringLiteral("Texture"),
         QStringLiteral("[None]"),
         {16, 8},
         mapped(patternPixel(0, 0, 3))},
        {writeFile(QStringLiteral("build.cws"), "MAT: wall.mat\r\n"),
         {},
         QStringLiteral("Celwright Script"),
         {}},
        {writeFile(QStringLiteral("TILE.BMP"), patternBmp(1, 256, 4)),
         QStringLiteral("Texture"),
         QStringLiteral("[None]"),
         {1, 256},
         mapped(patternPixel(0, 0, 4))},
        {writeFile(QStringLiteral("odd.bmp"), bmpBytes(oddWidth)),
         {},
         QStringLiteral(
             "Width must be a power of 2: it is 3 x 4 pixels; the nearest valid size is 4 x 4"),
         {}},
        {writeFile(QStringLiteral("photo.bmp"), bmpBytes(fullColour)),
         {},
         QStringLiteral("Not a 256 colors BMP"),
         {}},
        // A header over pixels that are not there: the check's own reason.
        {writeFile(QStringLiteral("short.bmp"), patternBmp(64, 64, 0).left(60)),
         {},
         QStringLiteral(
             "Damaged BMP: the file ends after 60 of the 5174 bytes its headers declare"),
         {}},
        {writeFile(QStringLiteral("notes.txt"), "text"), {}, QStringLiteral("[None]"), {}},
        {path(QString()), {}, QStringLiteral("[None]"), {}}, // the folder itself
        {QString(), {}, QStringLiteral("[None]"), {}},
        // More than 30 cels: the reader's one message that is shown even when quiet.
        {writeFile(QStringLiteral("many.mat"), tooMany.bytes),
         {},
         QStringLiteral("Invalid MAT"),
         {}},
    };

    // The shared texture's cel count is set so the end of the test can show the dialog never
    // writes to it.
    CurrentTexture.CelCount = 7;
    TMatOpenPictureDialog dialog;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // One dialog takes every case in turn, so each case also checks that the previous preview
        // is replaced.
        dialog.UpdatePreview(c.name);
        EXPECT_EQ(dialog.PictureLabel->text(), c.label);
        EXPECT_EQ(dialog.PreviewText, c.text);
        // The Preview button is enabled exactly when a picture exists.
        EXPECT_EQ(dialog.PreviewButton->isEnabled(), !c.picture.isEmpty());
        EXPECT_EQ(dialog.PreviewPicture.isNull() ? QSize() : dialog.PreviewPicture.size(),
                  c.picture);
        if (!c.picture.isEmpty()) {
            EXPECT_EQ(dialog.PreviewPicture.pixel(0, 0), c.topLeft);
            // The far-corner pixel of PreviewPicture must match RenderedCel's.
            EXPECT_EQ(dialog.PreviewPicture.pixel(c.picture.width() - 1, c.picture.height() - 1),
                      dialog.RenderedCel.pixel(c.picture.width() - 1, c.picture.height() - 1));
        }
    }
    // Of all the failing files, only many.mat raises a message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("MATs with more than 30 cels are not supported."));
    // The dialog reads into its own texture only.
    EXPECT_EQ(CurrentTexture.CelCount, 7);
}

TEST_F(MatOpen, PaintBoxShrinksALargePictureAndCentresASmallOne)
{
    TMatOpenPictureDialog dialog;
    // The dialog is shown so the paint box has a real size of at least 153 x 141.
    dialog.show();
    const QRect box = dialog.PaintBox->rect();
    ASSERT_GE(box.width(), 153);
    ASSERT_GE(box.height(), 141);

    dialog.UpdatePreview(writeFile(QStringLiteral("wide.mat"), textureMat({{}}, 512, 256, 1)));
    QImage shown = dialog.PaintBox->grab().toImage();
    // A picture larger than the box is scaled to the box width with its shape kept. For a
    // 160-pixel box: MulDiv(256, 160, 512) = 80 rows.
    const QRect shrunk = PreviewRect({512, 256}, box);
    EXPECT_EQ(shrunk, QRect(0, 0, box.width(), MulDiv(256, box.width(), 512)));
    // The whole width is picture; the rows below it are the box's own colour.
    const QRgb background = shown.pixel(0, box.height() - 1);
    EXPECT_NE(shown.pixel(box.width() - 1, 0), background);
    // bottom() + 2 is the first row clear of any edge pixel of the shrunk picture.
    EXPECT_EQ(shown.pixel(0, shrunk.bottom() + 2), background);

    dialog.UpdatePreview(writeFile(QStringLiteral("small.bmp"), patternBmp(16, 8, 5)));
    shown = dialog.PaintBox->grab().toImage();
    // A picture smaller than the box keeps its own size and is centred, with the box colour just
    // left of it.
    const QRect centred = PreviewRect({16, 8}, box);
    EXPECT_EQ(centred.size(), QSize(16, 8));
    EXPECT_EQ(shown.pixel(centred.topLeft()), mapped(patternPixel(0, 0, 5)));
    EXPECT_EQ(shown.pixel(centred.bottomRight()), mapped(patternPixel(15, 7, 5)));
    EXPECT_EQ(shown.pixel(centred.left() - 1, centred.top()), background);
}

TEST_F(MatOpen, PreviewWindowShowsASmallPictureEnlargedAndEscClosesIt)
{
    TMatOpenPictureDialog dialog;
    // A 64 x 32 picture, small enough to be enlarged in the Preview window.
    dialog.UpdatePreview(writeFile(QStringLiteral("tile.bmp"), patternBmp(64, 32, 1)));
    ASSERT_TRUE(dialog.PreviewButton->isEnabled());

    bool closedByEsc = false;
    // Clicking Preview runs the form modally; whileModal inspects it while it is up.
    whileModal([&] { dialog.PreviewButton->click(); },
               [&](QWidget *form) {
                   EXPECT_EQ(form->objectName(), QStringLiteral("PreviewForm"));
                   EXPECT_EQ(form->windowTitle(), QStringLiteral("Preview"));
                   EXPECT_EQ(form->parentWidget(), &dialog);
                   ASSERT_NE(form->findChild<QFrame *>(QStringLiteral("Panel")), nullptr);
                   QWidget *image = form->findChild<QWidget *>(QStringLiteral("Image"));
                   ASSERT_NE(image, nullptr);
                   // Enlarged 4 times, each pixel a 4 x 4 square.
                   EXPECT_EQ(image->size(), QSize(256, 128));
                   const QImage shown = image->grab().toImage();
                   EXPECT_EQ(shown.pixel(255, 127), mapped(patternPixel(63, 31, 1)));
                   EXPECT_EQ(shown.pixel(252, 124), mapped(patternPixel(63, 31, 1)));
                   EXPECT_EQ(shown.pixel(251, 124), mapped(patternPixel(62, 31, 1)));
                   QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                   QApplication::sendEvent(form, &escape);
                   // Visibility is read right after Esc, before whileModal would close the form
                   // itself.
                   closedByEsc = !form->isVisible();
               });
    EXPECT_TRUE(closedByEsc);

    // Without a picture a double click on the paint box opens an empty window of the default
    // size.
    dialog.UpdatePreview(path(QStringLiteral("missing.mat")));
    whileModal(
        [&] {
            // A double click on the paint box opens the same form as the Preview button.
            QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dialog.PaintBox, &click);
        },
        [&](QWidget *form) {
            EXPECT_EQ(form->objectName(), QStringLiteral("PreviewForm"));
            EXPECT_EQ(form->size(), QSize(320, 240));
        });
}

TEST_F(MatOpen, OpensWideEnoughForTheDetailColumns)
{
    TMatOpenPictureDialog dialog;
    // The detail view is chosen before show(), so the opening size must leave room for its
    // columns.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QHeaderView *header = details->header();
    ASSERT_EQ(header->count(), 4); // name, size, type, date
    // The last column ends inside the view: none of them is cut (the offscreen screen is 800
    // pixels wide, so the name column gives up some of its room).
    EXPECT_LE(header->sectionPosition(3) + header->sectionSize(3), details->viewport()->width());
    EXPECT_GT(dialog.PaintBox->width(), 0);
}

TEST_F(MatOpen, SeveralFilesCanBeChosenWhileTheCurrentOneIsPreviewed)
{
    const QString wall = writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}}, 8, 8, 1));
    const QString red = writeFile(QStringLiteral("red.mat"), colorMat({17}));
    TMatOpenPictureDialog dialog;
    // ExistingFiles lets the list hold more than one chosen file.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(QFileInfo(wall).absolutePath());
    dialog.setViewMode(QFileDialog::List);
    dialog.show();
    // The panel sits at the right of the dialog's own controls.
    auto *controls = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    ASSERT_NE(controls, nullptr);
    // The picture panel's left edge must be at or right of the splitter's right edge.
    EXPECT_GE(dialog.PicturePanel->mapTo(&dialog, QPoint(0, 0)).x(),
              controls->mapTo(&dialog, QPoint(controls->width(), 0)).x());
    EXPECT_GT(dialog.PaintBox->height(), dialog.height() / 2);
    auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    view->setFocus();

    auto row = [&](const QString &name) {
        QAbstractItemModel *model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            const QModelIndex index = model->index(r, 0, view->rootIndex());
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    };
    // The folder is listed in the background, so the test waits until both files appear or five
    // seconds pass.
    ASSERT_TRUE(waitFor([&] {
        return row(QStringLiteral("wall.mat")).isValid()
            && row(QStringLiteral("red.mat")).isValid();
    }));
    // Only the files of the first filter are listed.
    EXPECT_FALSE(row(QStringLiteral("game.cmp")).isValid());

    // Select adds each row to the selection, so both files stay chosen while the preview follows
    // the current row.
    view->selectionModel()->setCurrentIndex(
        row(QStringLiteral("wall.mat")), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(dialog.PictureLabel->text(), QStringLiteral("Texture; Multiple"));
    view->selectionModel()->setCurrentIndex(
        row(QStringLiteral("red.mat")), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(dialog.PictureLabel->text(), QStringLiteral("Color"));
    EXPECT_EQ(dialog.PreviewPicture.pixel(0, 0), mapped(17));

    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Open)->click();
    // The Open button accepts with both selected files.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList chosen = dialog.selectedFiles();
    // The files are sorted so the check does not depend on the order they were chosen in.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({red, wall}));
}
