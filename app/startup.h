#pragma once

// The interface tests register the fonts as start-up does.
#include "settings/fonts.h"

// Runs the whole program: returns 0 after handing over to an instance that already
// runs, -1 when the main window document yields no window, else the event loop's result.
int runApplication(int argc, char *argv[]);

class PipeClient;
class StatsStore;

// Feeds the daemon's states and traffic into the history, as the program does; the
// benchmarks, fuzzers and tests use the same feed so they measure what the program records.
void feedStatistics(PipeClient &pipeClient, StatsStore &statsStore);
