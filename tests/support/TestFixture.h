#pragma once

#include "core/FileErrors.h"
#include "core/Message.h"
#include "core/Texture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Failed comparisons show texts as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// One message box as the core asked for it.
struct RecordedMessage
{
    QString text;
    QString caption;
    MsgIcon icon;
    MsgButtons buttons;
};

// Isolates a test: a temporary folder, XDG folders inside it, a message function that records
// and answers `answer` to questions (to the save question, what is not Save or Discard is
// Cancel), and the core's shared state at its defaults.
class CoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Names may hold bytes that are no UTF-8 (FileNameFromNative); such files are removed with
    // the folder.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

    std::vector<RecordedMessage> messages;
    MsgAnswer answer = MsgAnswer::No;

private:
    QTemporaryDir m_dir;
    MessageFunction m_previous;
};

// The names a folder holds, as the system gives them (FileNameFromNative): QDir leaves out those
// that are no UTF-8.
QStringList folderEntries(const QString &folder);

// A 256-entry palette whose entry i is (i, 255 - i, i / 2): every entry distinct.
TColorMap rampColorMap();

// A reader's result as a caller with both ways reports it (ReportError): quiet, a failure's status
// text goes into `error`; otherwise its box goes through the message function. True on success.
inline bool reported(const TReadResult &read, bool quiet, QString &error)
{
    if (!read) {
        const QString text = ReportError(read.Error, quiet);
        if (quiet)
            error = text;
    }
    return bool(read);
}
inline bool reported(const TReadResult &read, bool quiet)
{
    QString ignored;
    return reported(read, quiet, ignored);
}
