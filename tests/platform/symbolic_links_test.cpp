// Telling symbolic links from the files they lead to, by a look at one name and by a listing.

#include "core/FileNames.h"
#include "platform/SymbolicLinks.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

class SymbolicLinks : public CoreTest
{
};

} // namespace

TEST_F(SymbolicLinks, ALookAndAListingFindTheSameLinksAndTheirTargets)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    ASSERT_TRUE(QDir().mkpath(path("in/sub")));
    writeFile("in/file.bmp", "x");
    writeFile("other.bmp", "y");
    // A link's own bytes: relative, absolute, to a folder, to nothing, and a name that is no
    // UTF-8.
    const struct
    {
        const char *name;
        QByteArray target;
    } links[] = {
        {"relative.bmp", "file.bmp"},
        {"up.bmp", "../other.bmp"},
        {"absolute.bmp", QFile::encodeName(path("other.bmp"))},
        {"folder", "sub"},
        {"dangling.bmp", "gone.bmp"},
        {"w\xe4ll.bmp", "file.bmp"},
    };
    for (const auto &link : links) {
        const QByteArray linkName = QFile::encodeName(path("in/")) + link.name;
        ASSERT_EQ(::symlink(link.target.constData(), linkName.constData()), 0) << link.name;
    }

    QSet<QString> expected;
    for (const auto &link : links) {
        const QString name = FileNameFromNative(link.name);
        expected << name;
        const QString target = SymbolicLinkTarget(path("in/") + name);
        const QString wanted = link.target.startsWith('/')
            ? FileNameFromNative(link.target)
            : path("in/") + FileNameFromNative(link.target);
        EXPECT_EQ(target, wanted) << link.name;
    }
    EXPECT_EQ(SymbolicLinkNames(path("in")), expected);

    for (const char *plain : {"in/file.bmp", "in/sub", "in/missing.bmp", "in"})
        EXPECT_TRUE(SymbolicLinkTarget(path(plain)).isEmpty()) << plain;
    EXPECT_TRUE(SymbolicLinkNames(path("in/sub")).isEmpty());
    EXPECT_TRUE(SymbolicLinkNames(path("no such folder")).isEmpty());
#endif
}
