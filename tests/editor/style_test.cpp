/*
 * Checks that the editor's style hands out standard icons that draw exactly as the platform
 * style's, at several sizes, ratios and modes. It also checks that a changed copy acts like the
 * platform's copy and leaves its original alone, and that an icon still draws after its style is
 * destroyed.
 */
#include "EditorFixture.h"

#include "editor/EditorStyle.h"

#include <QApplication>
#include <QStyle>

#include <memory>

// The editor's style reads its standard icons later, but they must be the platform style's.
TEST(EditorStyle, StandardIconsAreThePlatformStylesPictures)
{
    const std::unique_ptr<QStyle> editorStyle(NewEditorStyle());
    // The editor style is owned here and deleted when the test ends, while the platform style
    // belongs to the application and is only borrowed.
    const QStyle *platformStyle = QApplication::style();
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                            QStyle::SP_ToolBarVerticalExtensionButton,
                                            QStyle::SP_MessageBoxWarning,
                                            QStyle::SP_DialogOkButton,
                                            QStyle::SP_DirIcon,
                                            QStyle::SP_ArrowBack};
    for (const QStyle::StandardPixmap which : icons) {
        const QIcon expected = platformStyle->standardIcon(which);
        const QIcon icon = editorStyle->standardIcon(which);
        EXPECT_EQ(icon.isNull(), expected.isNull()) << which;
        EXPECT_EQ(icon.availableSizes(), expected.availableSizes()) << which;
        // Each icon is drawn twelve ways (three sizes by two ratios by two modes), and every
        // pixmap must match the platform's.
        for (const int size : {16, 24, 32}) {
            for (const qreal ratio : {1.0, 2.0}) {
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                    const QPixmap got = icon.pixmap(QSize(size, size), ratio, mode);
                    const QPixmap want = expected.pixmap(QSize(size, size), ratio, mode);
                    EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio());
                    EXPECT_EQ(got.toImage(), want.toImage())
                        << which << " at " << size << " x " << ratio << ", mode " << mode;
                }
            }
        }
        // A changed copy (which makes its own engine) changes as the platform style's does.
        QPixmap extra(8, 8);
        extra.fill(Qt::red);
        QIcon changed = icon;
        QIcon expectedChanged = expected;
        changed.addPixmap(extra);
        expectedChanged.addPixmap(extra);
        // Size 8 matches the red pixmap exactly, and 16 shows how the changed icon treats a size
        // the addition does not fit.
        for (const int size : {8, 16})
            EXPECT_EQ(changed.pixmap(size).toImage(), expectedChanged.pixmap(size).toImage())
                << which << " changed, at " << size;
        // The original must still draw as the platform's, so adding to the copy did not reach it.
        EXPECT_EQ(icon.pixmap(8).toImage(), expected.pixmap(8).toImage()) << which;
    }

    // An icon that outlives its style asks the application's.
    QIcon orphan;
    {
        // The style is destroyed at the end of this block, while orphan keeps its icon.
        const std::unique_ptr<QStyle> gone(NewEditorStyle());
        orphan = gone->standardIcon(QStyle::SP_DirIcon);
    }
    EXPECT_EQ(orphan.pixmap(16).toImage(),
              platformStyle->standardIcon(QStyle::SP_DirIcon).pixmap(16).toImage());
}
