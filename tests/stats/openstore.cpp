// Opens a history the way the program does, with the system's own clock, and prints what
// it saw: the date it took for today, then whether it found any history and the week's
// traffic. Tests run it under a clock set by faketime.
#include "stats/statsstore.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (application.arguments().size() != 2)
        return 2;
    const StatsStore store(application.arguments().at(1));
    std::printf("%s\nhasData=%d weekUp=%.0f\n",
                qPrintable(QDate::currentDate().toString(Qt::ISODate)), int(store.hasData()),
                store.weekUp());
    return store.isOpen() ? 0 : 1;
}
