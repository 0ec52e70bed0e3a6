#pragma once

#include <QString>

// A per-user named lock held by one process at a time, which the system releases when the
// holding process ends: a crashed editor never blocks the next start.
//
// Linux and other Unix systems: an advisory lock (flock) on the file NAME.lock in the user's
// runtime folder ($XDG_RUNTIME_DIR). Windows: a named mutex.
class TNamedLock
{
public:
    TNamedLock() = default;
    ~TNamedLock() { close(); }
    TNamedLock(const TNamedLock &) = delete;
    TNamedLock &operator=(const TNamedLock &) = delete;

    // Takes the lock of that name. False when it exists already (held by any process, this one
    // included, or when it cannot be made at all); this object then holds nothing.
    bool create(const QString &name);
    // Releases the lock, if held. Holding nothing afterwards.
    void close();
    bool isHeld() const { return m_handle != InvalidHandle; }

    // True when some process holds the lock of that name.
    static bool exists(const QString &name);

private:
    static constexpr long long InvalidHandle = -1;
    long long m_handle = InvalidHandle;
};
