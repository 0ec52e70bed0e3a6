#pragma once

#include <QString>
#include <QStringList>

namespace ProcsInternal {

// While one lives on a thread, what Qt's image readers and writers log there (their category
// "qt.gui.imageio", libpng's warnings) is kept in it instead of printed, so that a failure can
// name it in its own reason. Scopes nest; the innermost one keeps the messages.
//
// libpng prints its errors itself, straight to the standard error stream. A scope made with
// `standardError` also keeps what is written there meanwhile (POSIX systems): such scopes take
// turns across threads, and the stream goes to a temporary file for their time. Whoever prints
// on purpose writes through a handle of its own (celwright-cli does).
class ImageMessageScope
{
public:
    explicit ImageMessageScope(bool standardError = false);
    ~ImageMessageScope();
    ImageMessageScope(const ImageMessageScope &) = delete;
    ImageMessageScope &operator=(const ImageMessageScope &) = delete;

    // `reason`, followed by what was kept, if anything: "reason; libpng error: ...". Ends the
    // keeping of the standard error stream.
    QString folded(const QString &reason);

    QStringList messages;

private:
    void restoreStandardError();

    ImageMessageScope *m_previous;
    bool m_standardError;
    int m_savedError = -1;
    int m_kept = -1;
};

} // namespace ProcsInternal
