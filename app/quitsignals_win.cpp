#include "app/quitsignals.h"

void quitOnTerminationSignals(QCoreApplication &)
{
    // Windows ends a GUI program through its window messages, which Qt already turns
    // into a normal quit.
}
