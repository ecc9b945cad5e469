#include "devdaemon/standardinput.h"

void readStandardInputLines(QObject *, std::function<void(const QByteArray &)>)
{
    // Console input cannot be watched by the event loop here; use the control pipe.
}
