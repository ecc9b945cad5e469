#pragma once

class QCoreApplication;

// Lets the platform's termination requests (SIGTERM at log-out, SIGINT from a terminal)
// end the event loop the normal way, so everything hooked to aboutToQuit still runs.
void quitOnTerminationSignals(QCoreApplication &application);
