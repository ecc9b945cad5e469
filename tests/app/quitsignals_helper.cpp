// A program that quits on termination signals as the interface does. With "stuck" its
// event loop hangs for good once it runs, as a frozen window's would.
#include "app/quitsignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    quitOnTerminationSignals(application);
    const bool stuck = application.arguments().contains(u"stuck"_s);
    QTimer::singleShot(0, &application, [stuck] {
        std::puts("running");
        std::fflush(stdout);
        while (stuck)
            ::sleep(1);
    });
    const int result = application.exec();
    std::puts("quit");
    return result;
}
