#pragma once

#include <QString>
#include <QStringList>

namespace ProcsInternal {

// While one lives on a thread, what Qt's image readers and writers log there (their category
// "qt.gui.imageio", libpng's warnings) is kept in it instead of printed, so that a failure can
// name it in its own reason. Scopes nest; the innermost one keeps the messages.
class ImageMessageScope
{
public:
    ImageMessageScope();
    ~ImageMessageScope();
    ImageMessageScope(const ImageMessageScope &) = delete;
    ImageMessageScope &operator=(const ImageMessageScope &) = delete;

    // `reason`, followed by what was kept, if anything: "reason; libpng: ...".
    QString folded(const QString &reason) const;

    QStringList messages;

private:
    ImageMessageScope *m_previous;
};

} // namespace ProcsInternal
