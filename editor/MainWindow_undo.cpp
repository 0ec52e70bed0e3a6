// Undo and redo of the commands that change the texture. Each step keeps the whole texture
// before and after the command: cel images share their pixels until written, so a step costs
// little more than the images the command replaced.

#include "MainWindow_p.h"

#include "core/Procs.h"

#include <QMenuBar>
#include <QUndoStack>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr int UndoLimit = 100;

// QImage's own comparison compares an 8-bit image's colours, not its indices: cels read from a
// MAT have an all-black palette, so every picture of theirs would compare equal.
bool sameImage(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format() || a.colorTable() != b.colorTable())
        return false;
    if (a.constBits() == b.constBits())
        return true; // shared pixels, as most of a step's images are
    const qsizetype rowBytes = (qsizetype(a.width()) * a.depth() + 7) / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(rowBytes)) != 0)
            return false;
    return true;
}

bool sameCel(const TCel &a, const TCel &b)
{
    return a.OwnPalette == b.OwnPalette && a.Transparent == b.Transparent && a.Color == b.Color
        && std::equal(a.Levels.begin(), a.Levels.end(), b.Levels.begin(), sameImage);
}

bool sameTexture(const TTexture &a, const TTexture &b)
{
    return a.Kind == b.Kind && a.CelCount == b.CelCount && a.LevelCount == b.LevelCount
        && a.AutoMipmaps == b.AutoMipmaps
        && std::equal(a.Cels.begin(), a.Cels.end(), b.Cels.begin(), sameCel);
}

// The texture and the cel and level shown.
struct TextureView
{
    TTexture texture;
    int cel = 1;
    int level = 1;
};

class TextureCommand : public QUndoCommand
{
public:
    TextureCommand(const QString &name, TextureView before, TextureView after,
                   std::function<void(const TextureView &)> show)
        : QUndoCommand(name)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_show(std::move(show))
    {
    }

    void undo() override { m_show(m_before); }
    void redo() override
    {
        // Pushed after the command ran: the texture is already as the step leaves it.
        if (m_done) {
            m_done = false;
            return;
        }
        m_show(m_after);
    }

private:
    TextureView m_before;
    TextureView m_after;
    std::function<void(const TextureView &)> m_show;
    bool m_done = true;
};

} // namespace

TextureEdit::TextureEdit(Tm_main &window, const QString &name)
    : m_window(window)
    , m_name(name)
    , m_before(CurrentTexture)
    , m_cel(window.currentCel())
    , m_level(window.currentLevel())
{
}

TextureEdit::~TextureEdit()
{
    try {
        m_window.recordTextureChange(m_name, m_before, m_cel, m_level);
    } catch (...) {
        // Without memory for the step the change stays, only it cannot be undone.
    }
}

void Tm_main::createEditMenu()
{
    undoStack = new QUndoStack(this);
    undoStack->setUndoLimit(UndoLimit);
    connect(undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });

    mn_Edit = new QMenu(QStringLiteral("&Edit"), this);
    mn_Edit->setObjectName(QStringLiteral("mn_Edit"));
    mn_Edit->setToolTipsVisible(true);
    QAction *entry = mn_Edit->menuAction();
    entry->setObjectName(QStringLiteral("mn_Edit"));
    entry->setToolTip(QStringLiteral("Undo and redo changes to the texture"));
    entry->setStatusTip(entry->toolTip());
    // The items are the stack's own: their captions name the step ("Undo Delete Cel").
    QAction *undo = undoStack->createUndoAction(mn_Edit, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("mn_Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction *redo = undoStack->createRedoAction(mn_Edit, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("mn_Redo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                        QKeySequence(Qt::CTRL | Qt::Key_Y)});
    mn_Edit->addActions({undo, redo});
    // Shortcuts of a menu's items work only while the menu is in the window's menu bar, which
    // the window is.
    MainMenu1->insertMenu(mn_View->menuAction(), mn_Edit);
}

void Tm_main::recordTextureChange(const QString &name, const TTexture &before, int cel,
                                  int level)
{
    if (!undoStack || sameTexture(before, CurrentTexture))
        return;
    undoStack->push(new TextureCommand(
        name, TextureView {before, cel, level},
        TextureView {CurrentTexture, currentCel(), currentLevel()},
        [this](const TextureView &view) { restoreTexture(view.texture, view.cel, view.level); }));
}

void Tm_main::restoreTexture(const TTexture &texture, int cel, int level)
{
    CurrentTexture = texture;
    CurrentMatKind = texture.Kind;
    if (CurrentMatKind == mkTexture) {
        DispStuffAround();
        tb_Cel->setValue(cel);
        tb_CelChange();
        if (level > 1) {
            tb_Mip->setValue(level);
            tb_MipChange();
        }
    } else {
        tb_Cel->setMaximum(std::max<int>(1, CurrentTexture.CelCount));
        tb_Cel->setValue(cel);
        colourLayout(false);
        tb_CelChange();
    }
}
