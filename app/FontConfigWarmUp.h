#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the caller sets up its
// application and first window. On Linux that reading (fontconfig's files, parsed anew by every
// process) is a few milliseconds of an editor's start, which Qt would otherwise spend when the
// first text is laid out. Where Qt does not use fontconfig this does nothing. The destructor
// waits for the thread.
class TFontConfigWarmUp
{
public:
    TFontConfigWarmUp();
    ~TFontConfigWarmUp();
    TFontConfigWarmUp(const TFontConfigWarmUp &) = delete;
    TFontConfigWarmUp &operator=(const TFontConfigWarmUp &) = delete;

private:
    std::thread m_thread;
};
