#pragma once

#include <QString>

// The folder that holds what only the user's own processes may reach: the single-instance lock
// and the socket the desktop's requests arrive on (POSIX systems; Windows keeps these in
// per-user kernel objects).
//
// It is $XDG_RUNTIME_DIR when that is set and private to the user; otherwise the folder
// "celwright-runtime" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made with
// mode 0700. Either is checked before use: a real folder (no link), owned by the user, that no
// one else may enter, read or write. A shared temporary folder is never used, since another user
// could make the name first. Empty, with the reason in `error`, when no such folder exists.
QString PrivateRuntimeFolder(QString *error = nullptr);

// Why `folder` is not private to the user with the id `owner`; empty when it is.
QString PrivateFolderProblem(const QString &folder, unsigned owner);
