#include "../editor/EditorFixture.h"
#include "app/Startup.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "editor/MainWindow.h"
#include "launcher/Launcher.h"
#include "platform/NamedLock.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QThread>

TEST(Launcher, JoinsArgumentsWithSingleBlanks)
{
    EXPECT_EQ(JoinArguments({}), QByteArray());
    // An unquoted path arrives in pieces and is joined again; a quoted one is one argument.
    EXPECT_EQ(JoinArguments({"C:\\My", "Textures\\wall.mat"}),
              QByteArray("C:\\My Textures\\wall.mat"));
    EXPECT_EQ(JoinArguments({"/a  b/c.mat"}), QByteArray("/a  b/c.mat"));
}

TEST(Launcher, RefusesAMissingOrForeignLibrary)
{
    QTemporaryDir empty;
    EXPECT_EQ(LaunchLibrary(empty.path(), QByteArray()), LaunchResult::LibraryNotFound);
    EXPECT_EQ(LaunchLibrary(QStringLiteral(FAKE_LIBRARY_DIR), QByteArray()),
              LaunchResult::LibraryCorrupt);
#if defined(Q_OS_LINUX)
    EXPECT_EQ(LibraryNotFoundMessage(),
              QStringLiteral("The required file libcelwrght.so has not been found. Make sure it is "
                             "in the same directory!"));
    EXPECT_EQ(
        LibraryCorruptMessage(),
        QStringLiteral("The required file libcelwrght.so seems to be corrupt. Make sure it is "
                       "the original file!"));
#endif
}

class LauncherProcess : public CoreTest
{
};

TEST_F(LauncherProcess, ASecondStartReturnsAtOnceAndLeavesTheFirstRunning)
{
    const QString mat = writeFile(QStringLiteral("wall.mat"), textureMat({{}}, 16, 16, 1));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(LAUNCHER), {mat});
    ASSERT_TRUE(first.waitForStarted());
    bool running = false;
    for (int i = 0; i < 1000 && !running; ++i) {
        QThread::msleep(20);
        running = TNamedLock::exists(QString::fromLatin1(InstanceLockName));
    }
    ASSERT_TRUE(running) << first.readAllStandardError().constData();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(LAUNCHER), {mat});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
    // The killed editor's lock went with it: a new start may run.
    EXPECT_FALSE(TNamedLock::exists(QString::fromLatin1(InstanceLockName)));
}

class LauncherHandOver : public EditorTest
{
protected:
    // Runs the launcher with one argument of exactly these bytes while this process's editor
    // answers, and waits for it to end.
    void launch(const QByteArray &argument)
    {
        // The shell puts the bytes on the command line from octal escapes: a QString argument
        // would be re-encoded.
        QByteArray escaped;
        for (const char c : argument)
            escaped += "\\0" + QByteArray::number(static_cast<unsigned char>(c), 8);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        launcher.setProcessEnvironment(environment);
        launcher.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%b' \"$1\")\""),
                        QStringLiteral(LAUNCHER), QString::fromLatin1(escaped)});
        ASSERT_TRUE(launcher.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (launcher.state() != QProcess::NotRunning && clock.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(launcher.state(), QProcess::NotRunning);
        EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    }

    QProcess launcher;
};

TEST_F(LauncherHandOver, AFileReachesTheRunningEditorAndTheLauncherEnds)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    // The editor answers under the launcher's name, as a standalone editor does.
    w.startShellServer(QStringLiteral("celwright"));
    const struct
    {
        QString name;
        int celCount;
    } files[] = {
        {QStringLiteral("door.mat"), 2},
        // Latin-1 bytes, which are no UTF-8, reach the editor as the system gave them.
        {FileNameFromNative("d\xf6or.mat"), 3},
    };
    for (const auto &c : files) {
        const QString file
            = writeFile(c.name, textureMat(std::vector<CelFields>(c.celCount), 8, 8, 1));
        launch(NativeFileName(file));
        EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().constData();
        EXPECT_EQ(w.pnl_TX_file->text(), c.name);
        EXPECT_EQ(CurrentTexture.CelCount, c.celCount);
    }
    // It handed the file over and started no editor of its own.
    EXPECT_FALSE(TNamedLock::exists(QString::fromLatin1(InstanceLockName)));
}
