#pragma once

#include <QString>

// A per-user named lock held by one process at a time, which the system releases when the
// holding process ends: a crashed editor never blocks the next start.
//
// Linux and other Unix systems: an advisory lock (flock) on the file NAME.lock in the user's
// private runtime folder (PrivateRuntimeFolder), so no other user can hold it. Windows: a named
// mutex.
class TNamedLock
{
public:
    TNamedLock() = default;
    ~TNamedLock() { close(); }
    TNamedLock(const TNamedLock &) = delete;
    TNamedLock &operator=(const TNamedLock &) = delete;

    enum class Result { Taken, Held, Unavailable };
    // Takes the lock of that name: Held when a process holds it already (this one included),
    // Unavailable when it cannot be made at all (no private folder for it; `error` says why).
    // Holding nothing unless Taken.
    Result tryCreate(const QString &name, QString *error = nullptr);
    // tryCreate, true when Taken.
    bool create(const QString &name) { return tryCreate(name) == Result::Taken; }
    // Releases the lock, if held. Holding nothing afterwards.
    void close();
    bool isHeld() const { return m_handle != InvalidHandle; }

    // True when some process holds the lock of that name.
    static bool exists(const QString &name);

private:
    static constexpr long long InvalidHandle = -1;
    long long m_handle = InvalidHandle;
};
