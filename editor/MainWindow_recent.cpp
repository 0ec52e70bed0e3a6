// File > Open Recent: the last files opened, newest first, kept in the settings.

#include "MainWindow.h"

#include "Gui.h"

#include "core/GobArchive.h"
#include "core/OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

void Tm_main::rememberRecentFile(const QString &fileName)
{
    // Host files are named by the host's game data, which another start may not have.
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('>')))
        return;
    const QString absolute = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    m_view.RecentFiles.removeAll(absolute);
    m_view.RecentFiles.prepend(absolute);
    while (m_view.RecentFiles.size() > TViewSettings::MaxRecentFiles)
        m_view.RecentFiles.removeLast();
    WriteViewSettings(m_view);
}

// Made again each time the menu opens: a list changed by one of its own items (which must not
// delete the item while it runs) shows at the next opening.
void Tm_main::fillRecentMenu()
{
    mn_OpenRecent->clear();
    int number = 0;
    for (const QString &fileName : m_view.RecentFiles) {
        ++number;
        // The first nine are reached with their digit; every name is escaped for the "&".
        const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(fileName);
        const QString name = (entry ? ArchiveEntryCaption(*entry) : QFileInfo(fileName).fileName())
                                 .replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(name) : name;
        QAction *item = mn_OpenRecent->addAction(text);
        item->setToolTip(fileName);
        item->setStatusTip(fileName);
        connect(item, &QAction::triggered, this,
                Command([this, fileName] { openRecentFile(fileName); }));
    }
    if (m_view.RecentFiles.isEmpty()) {
        mn_OpenRecent->addAction(QStringLiteral("(No recent files)"))->setEnabled(false);
        return;
    }
    mn_OpenRecent->addSeparator();
    QAction *clear = mn_OpenRecent->addAction(QStringLiteral("&Clear List"));
    connect(clear, &QAction::triggered, this, Command([this] {
                m_view.RecentFiles.clear();
                WriteViewSettings(m_view);
            }));
}

void Tm_main::openRecentFile(const QString &fileName)
{
    if (IsRegularFile(fileName) || SplitArchiveEntryName(fileName)) {
        LoadTexture(fileName, true);
        return;
    }
    m_view.RecentFiles.removeAll(fileName);
    WriteViewSettings(m_view);
    EditorBusy busy;
    showMessage(QStringLiteral("%1 cannot be opened: the file no longer exists. It has been taken "
                               "off the list of recent files.")
                    .arg(QDir::toNativeSeparators(fileName)),
                QStringLiteral("Error"), MsgIcon::Error);
}
