#include "platform/NamedLock.h"
#include "platform/Process.h"
#include "support/TestFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

class NamedLock : public CoreTest
{
};

TEST_F(NamedLock, OneHolderAtATimeEvenWithinAProcess)
{
    const QString name = QStringLiteral("CelwrightTestLock");
    EXPECT_FALSE(TNamedLock::exists(name));
    TNamedLock first;
    ASSERT_TRUE(first.create(name));
    EXPECT_TRUE(first.isHeld());
    EXPECT_TRUE(TNamedLock::exists(name));

    TNamedLock second;
    EXPECT_FALSE(second.create(name));
    EXPECT_FALSE(second.isHeld());

    first.close();
    EXPECT_FALSE(first.isHeld());
    EXPECT_FALSE(TNamedLock::exists(name));
    EXPECT_TRUE(second.create(name));
}

TEST_F(NamedLock, ALockDiesWithItsProcess)
{
    // Another process takes the same lock file, then is killed without releasing it.
    const QString file
        = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/CelwrightKill.lock";
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("--no-fork"), QStringLiteral("-n"), file, QStringLiteral("sleep"),
                  QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    // A loaded machine can take a while to start it; it holds the lock until it is killed.
    for (int i = 0; i < 500 && !TNamedLock::exists(QStringLiteral("CelwrightKill")); ++i) {
        if (holder.waitForFinished(20))
            break;
    }
    ASSERT_EQ(holder.state(), QProcess::Running) << holder.readAllStandardError().constData();
    EXPECT_TRUE(TNamedLock::exists(QStringLiteral("CelwrightKill")));
    holder.kill();
    holder.waitForFinished();
    TNamedLock lock;
    EXPECT_TRUE(lock.create(QStringLiteral("CelwrightKill")));
}

TEST(Process, ModuleAndExecutable)
{
    // This test program is its own module: no library holds this function.
    const QString module = ModuleFileName(reinterpret_cast<const void *>(&ExecutableDirectory));
    EXPECT_EQ(QFileInfo(module).absolutePath(), ExecutableDirectory());
    EXPECT_TRUE(QFileInfo(module).isFile());
#if defined(Q_OS_LINUX)
    EXPECT_EQ(SharedLibraryFileName(QStringLiteral("celwrght")), QStringLiteral("libcelwrght.so"));
#endif
}
