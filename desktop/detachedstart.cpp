/*
 * Gives the QProcess the program, its arguments and null-device standard streams, then returns
 * whether startDetached succeeded.
 */
#include "desktop/detachedstart.h"

#include <QProcess>

bool startDetachedQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}
