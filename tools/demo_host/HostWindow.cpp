/*
 * Builds the demo host's window, loads the Celwright shared library and calls its plug-in entry
 * with the host's object. The constructor lays out two info labels, a start button and a status
 * label, with the button disabled. loadLibrary must succeed before the button is enabled, since it
 * resolves the entry that startCelwright calls. startCelwright calls the entry synchronously and
 * updates the status when the entry returns. dialogPicker builds the pick function that main hands
 * to the FolderHost.
 */
#include "HostWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString WindowTitle = QStringLiteral("Celwright Demo Host");

// Any kind other than ColorMap or Texture gets the generic caption.
QString pickCaption(std::int32_t kind)
{
    switch (kind) {
    case HostFileKind::ColorMap:
        return QStringLiteral("Choose a colour map");
    case HostFileKind::Texture:
        return QStringLiteral("Choose a texture");
    default:
        return QStringLiteral("Choose a file");
    }
}

QString versionText(double version)
{
    // Format 'g' with 12 significant digits drops trailing zeros, so 93.0 gives "93" and the
    // suffix below restores "93.0"; 93.5 stays "93.5", and 1e+20 is left alone because it holds an
    // 'e'.
    QString text = QString::number(version, 'g', 12);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString celwrightLibraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("celwrght.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libcelwrght.dylib");
#else
    return QStringLiteral("libcelwrght.so");
#endif
}

PickFunction dialogPicker(QWidget *owner)
{
    // The QPointer turns null when the owner is destroyed, so a late request then opens an unowned
    // top-level dialog rather than using a dangling parent.
    return [guard = QPointer<QWidget>(owner)](const PickRequest &request) -> QString {
        // The editor's own window is the active one while it asks; the dialog belongs over it.
        QWidget *parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        if (!parent)
            parent = guard.data();
        // The request's folder and name filter become the dialog's starting directory and filter
        // list.
        QFileDialog dialog(parent, pickCaption(request.kind), request.folder, request.nameFilter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!request.selectedFile.isEmpty())
            dialog.selectFile(request.selectedFile);
        // A cancelled or closed dialog yields an empty string, the same result as an empty
        // selection below.
        if (dialog.exec() != QDialog::Accepted)
            return {};
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.constFirst();
    };
}

HostWindow::HostWindow(FolderHost &host, QWidget *parent)
    : QMainWindow(parent)
    , m_host(host)
{
    setWindowTitle(WindowTitle);

    // Every child is parented to central, which setCentralWidget hands to the window, so Qt's
    // parent chain owns and deletes them.
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *folder = new QLabel(QStringLiteral("Game data: %1").arg(m_host.directory()), central);
    folder->setObjectName(QStringLiteral("lb_Folder"));
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder);

    auto *version = new QLabel(
        QStringLiteral("Host version: %1").arg(versionText(m_host.version())), central);
    version->setObjectName(QStringLiteral("lb_Version"));
    layout->addWidget(version);

    m_start = new QPushButton(QStringLiteral("Start Celwright"), central);
    m_start->setObjectName(QStringLiteral("bn_Start"));
    m_start->setEnabled(false); // until the library is loaded
    layout->addWidget(m_start);

    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("lb_Status"));
    layout->addWidget(m_status);

    setCentralWidget(central);
    // With this as the context object, the connection is dropped when the window is destroyed.
    connect(m_start, &QPushButton::clicked, this, [this] { startCelwright(); });
}

bool HostWindow::loadLibrary()
{
    // The first candidate is the platform's library file in the executable's own directory.
    const QString beside
        = QDir(QCoreApplication::applicationDirPath()).filePath(celwrightLibraryFileName());
    QString problems;
    // Only an existing file is tried; error texts from both attempts are gathered so the message
    // box shows why each one failed.
    if (QFileInfo(beside).isFile()) {
        m_library.setFileName(beside);
        if (!m_library.load())
            problems += m_library.errorString() + QLatin1Char('\n');
    }
    if (!m_library.isLoaded()) {
        // A bare name lets QLibrary add the platform's prefix and suffix and search the system's
        // library paths.
        m_library.setFileName(QStringLiteral("celwrght"));
        if (!m_library.load())
            problems += m_library.errorString() + QLatin1Char('\n');
    }

    if (!m_library.isLoaded()) {
        m_status->setText(QStringLiteral("The Celwright library is not loaded."));
        QMessageBox::critical(
            this, WindowTitle,
            QStringLiteral("The Celwright library could not be loaded.\n\n"
                           "It was looked for as %1 and through the system's library "
                           "search.\n\n%2")
                .arg(QDir::toNativeSeparators(beside), problems.trimmed()));
        return false;
    }

    // resolve gives null for a missing symbol; the cast trusts that the export has PluginEntryFn's
    // signature and calling convention.
    m_entry = reinterpret_cast<PluginEntryFn>(m_library.resolve("QuarryPluginLoadStdCall"));
    if (!m_entry) {
        m_status->setText(QStringLiteral("The Celwright library has no plug-in entry."));
        QMessageBox::critical(this, WindowTitle,
                              QStringLiteral("The library %1 does not export "
                                             "QuarryPluginLoadStdCall, so it cannot be started "
                                             "as a plug-in.")
                                  .arg(QDir::toNativeSeparators(m_library.fileName())));
        return false;
    }

    m_status->setText(
        QStringLiteral("Library: %1").arg(QDir::toNativeSeparators(m_library.fileName())));
    // This is the only place the button is enabled after construction, so it cannot be pressed
    // before m_entry is set.
    m_start->setEnabled(true);
    return true;
}

void HostWindow::startCelwright()
{
    // The entry runs the editor in a nested event loop; a second press meanwhile would
    // re-enter it.
    if (!m_entry || m_running)
        return;
    m_running = true;
    m_start->setEnabled(false);
    m_status->setText(QStringLiteral("Celwright is running."));

    // Blocks here until the entry returns; any nonzero byte counts as true.
    const unsigned char result = m_entry(m_host.object());

    m_running = false;
    m_start->setEnabled(true);
    m_status->setText(result ? QStringLiteral("Celwright returned true.")
                             : QStringLiteral("Celwright returned false."));
}
