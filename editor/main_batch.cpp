// The main window's way into the batch window: the Batch Conversion command and a drop of
// several files.

#include "main.h"

void Tm_main::showBatchWindow(const QStringList &)
{
    // The batch window arrives with its own change.
}
