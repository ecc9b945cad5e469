/*
 * Tests the handling of termination signals in two ways. In this process it checks that installing
 * the handlers opens exactly two new sockets and that a child started afterwards holds neither.
 * Against a helper program it sends SIGTERM or SIGINT and checks how it ends. A normal run must
 * exit with code 0 after printing "quit". One started with "stuck" must outlive the first signal,
 * then die from the second with a crash exit, never printing "quit".
 */
#include "app/quitsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The termination signals end the program the normal way, and a second one ends a program
// that hangs; the channel between handler and event loop stays inside the program.
class QuitSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void childrenDoNotInheritTheSignalChannel();
    void terminationSignalEndsTheProgram_data();
    void terminationSignalEndsTheProgram();

private:
    static QSet<QString> openSockets();
};

// Reads the links in /proc/self/fd. Socket targets look like "socket:[12345]", which has no slash,
// so lastIndexOf gives -1 and mid(0) keeps the whole text. Comparing the sets from before and
// after isolates the new sockets.
QSet<QString> QuitSignalsTest::openSockets()
{
    QSet<QString> sockets;
    const QFileInfoList entries = QDir(u"/proc/self/fd"_s).entryInfoList(QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString target = entry.symLinkTarget().isEmpty()
                ? QFile::symLinkTarget(entry.filePath())
                : entry.symLinkTarget();
        if (target.contains(u"socket:["_s))
            sockets.insert(target.mid(target.lastIndexOf(u'/') + 1));
    }
    return sockets;
}

void QuitSignalsTest::childrenDoNotInheritTheSignalChannel()
{
    const QSet<QString> before = openSockets();
    quitOnTerminationSignals(*QCoreApplication::instance());
    const QSet<QString> channel = openSockets() - before;
    // Two new sockets: both ends of the channel between the handler and the event loop.
    QCOMPARE(channel.size(), 2);

    // The child lists what its own descriptors point at.
    QProcess child;
    // In sh -c, $$ is the shell's own process id, so this lists the child's descriptors. readlink
    // prints the same "socket:[n]" text for any socket the child inherited.
    child.start(u"/bin/sh"_s, { u"-c"_s, u"for f in /proc/$$/fd/*; do readlink \"$f\"; done"_s });
    QVERIFY(child.waitForFinished(10000));
    const QString inherited = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY(!inherited.isEmpty());
    for (const QString &socket : channel)
        QVERIFY2(!inherited.contains(socket), qPrintable(inherited));
}

void QuitSignalsTest::terminationSignalEndsTheProgram_data()
{
    QTest::addColumn<bool>("stuck");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("SIGTERM quits the loop") << false << int(SIGTERM) << 0;
    QTest::newRow("SIGINT quits the loop") << false << int(SIGINT) << 0;
    QTest::newRow("stuck: a second SIGTERM") << true << int(SIGTERM) << int(SIGTERM);
    QTest::newRow("stuck: a second SIGINT") << true << int(SIGINT) << int(SIGINT);
    QTest::newRow("stuck: SIGTERM then SIGINT") << true << int(SIGTERM) << int(SIGINT);
}

void QuitSignalsTest::terminationSignalEndsTheProgram()
{
    QFETCH(bool, stuck);
    QFETCH(int, first);
    QFETCH(int, second);

    QProcess program;
    program.start(QString::fromUtf8(TOVIVPN_QUITSIGNALS_HELPER),
                  stuck ? QStringList { u"stuck"_s } : QStringList());
    QVERIFY(program.waitForStarted(10000));
    // "running" comes from inside the event loop, so the handlers are installed.
    QByteArray output;
    // Output is collected as it arrives, since the wait below turns the event loop until "running"
    // shows up.
    connect(&program, &QProcess::readyReadStandardOutput, this,
            [&] { output += program.readAllStandardOutput(); });
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("running"), 10000);

    ::kill(pid_t(program.processId()), first);
    if (!stuck) {
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        output += program.readAllStandardOutput();
        QVERIFY(output.contains("quit"));
        return;
    }
    // The hung loop never reads the first request.
    QVERIFY(!program.waitForFinished(300));
    ::kill(pid_t(program.processId()), second);
    QVERIFY(program.waitForFinished(10000));
    // A crash exit means the second signal killed the helper rather than letting it return from
    // its loop.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    output += program.readAllStandardOutput();
    QVERIFY(!output.contains("quit"));
}

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "tst_quitsignals.moc"
