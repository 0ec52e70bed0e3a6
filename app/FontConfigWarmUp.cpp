#include "FontConfigWarmUp.h"

#ifdef CELWRIGHT_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

TFontConfigWarmUp::TFontConfigWarmUp()
{
#ifdef CELWRIGHT_HAVE_FONTCONFIG
    // The configuration it loads becomes the process's current one, which Qt's font database
    // takes when it first lists the fonts. Fontconfig's set-up is safe on any thread: should Qt
    // ask before this one is done, each loads one and the first finished is kept.
    m_thread = std::thread([] { FcInit(); });
#endif
}

TFontConfigWarmUp::~TFontConfigWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
