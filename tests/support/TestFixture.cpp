#include "TestFixture.h"

#include "core/Procs.h"

#include <QDir>
#include <QFile>
#include <QSettings>

void CoreTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    // Named locks live in the runtime folder, which must be private to the user.
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // Qt fixes its settings folders on first use; move them into this test's folder every time.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("config")));
    m_previous = setMessageFunction(
        [this](const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) {
            messages.push_back({text, caption, icon, buttons});
            return buttons == MsgButtons::Ok ? MsgAnswer::Ok : answer;
        });
    ResetSharedState();
}

void CoreTest::TearDown()
{
    setMessageFunction(m_previous);
    ResetSharedState();
}

QString CoreTest::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString fileName = path(name);
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return fileName;
}

QByteArray CoreTest::readFile(const QString &name) const
{
    QFile file(name.startsWith(QLatin1Char('/')) ? name : path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TColorMap rampColorMap()
{
    TColorMap map;
    for (int i = 0; i < 256; ++i)
        map[i] = TRgb {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    return map;
}
