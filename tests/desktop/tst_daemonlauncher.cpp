/*
 * Tests DaemonLauncher in two parts: the start-up check of the systemd service with its daemon
 * start, and the relaunch script written after an update, for Windows as text and for Linux as a
 * real run. Each test copies DaemonLauncher::systemPlatform(), points its program folder and path
 * at test folders, and replaces hooks such as startDaemon, checkService, startRelaunchScript or
 * scriptFolder with lambdas that record the call and then either pass it on or drop it.
 * initTestCase builds the folders and puts m_bin first on PATH; init clears per-test leftovers
 * before each row; cleanupTestCase puts the saved environment back.
 */
#include "desktop/daemonlauncher.h"
#include "loopticks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The Linux side runs for real against stand-ins for systemctl, sleep, the daemon and the
// interface, all in folders whose paths hold spaces. The Windows script is only read.
class DaemonLauncherTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: makes every folder, installs the tools and points PATH, TMPDIR and
    // XDG_RUNTIME_DIR at the test folders.
    void initTestCase();
    // Runs before every test function and every data row, so rows that unset variables or delete
    // files cannot affect the next one.
    void init();
    void cleanupTestCase();

    // Each row gives the single state line the systemctl tool prints and whether the daemon must
    // be started.
    void startsTheDaemonOnlyWithoutARunningService_data();
    void startsTheDaemonOnlyWithoutARunningService();
    void startsNothingWithoutADaemonExecutable();
    void aHangingServiceCheckDoesNotHoldTheEventLoop();
    void anAnswerGivenAtOnceStartsTheDaemonBeforeTheCallReturns();

    void writesTheWindowsScriptLineByLine();
    void keepsPercentSignsInTheWindowsScriptPath();

    void relaunchScriptWaitsForTheServiceAndStartsTheInterface_data();
    void relaunchScriptWaitsForTheServiceAndStartsTheInterface();
    void leavesFilesAtTheOldFixedNameAlone_data();
    void leavesFilesAtTheOldFixedNameAlone();
    void startsNothingWhenTheScriptCannotBeWritten();
    void keepsTheLogInAPrivatePlaceOfTheUsersOwn_data();
    void keepsTheLogInAPrivatePlaceOfTheUsersOwn();

private:
    // Path of a tool or of one of its data files (states, loadstate, *.calls) inside m_bin.
    QString standIn(const QString &name) const { return m_bin + u'/' + name; }
    // Copies a tool from the TOVIVPN_LAUNCHER_STANDINS folder to target and makes it executable by
    // the user.
    void installStandIn(const QString &source, const QString &target) const;
    void writeFile(const QString &path, const QByteArray &content) const;
    // Gives an empty array for a missing file, so a file never written compares equal to an empty
    // expectation.
    static QByteArray readFile(const QString &path);
    // SkipEmptyParts drops the empty piece after the final newline; a missing file yields an empty
    // list.
    static QStringList linesOf(const QString &path);
    DaemonLauncher::Platform platform() const;
    // Runs the check and waits for its decision, which the event loop delivers.
    static void checkService(DaemonLauncher &launcher);

    // Removes the whole tree, with everything the tests made in it, when the test object is
    // destroyed.
    QTemporaryDir m_root;
    QString m_bin;
    QString m_installFolder;
    QString m_tempFolder;
    QString m_runtimeFolder;
    // Holds a copy of recordarguments; the tests read its arguments back from this path plus
    // ".arguments".
    QString m_program;
    QString m_stateHome;
    // Where the relaunch log is expected when its folder under XDG_STATE_HOME can be used.
    QString m_logPath;
    // Values from before the run, put back by cleanupTestCase.
    QByteArray m_savedPath;
    QByteArray m_savedState;
    QByteArray m_savedTemp;
    QByteArray m_savedRuntime;
};

void DaemonLauncherTest::installStandIn(const QString &source, const QString &target) const
{
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(target);
    QVERIFY(QFile::copy(QString::fromUtf8(TOVIVPN_LAUNCHER_STANDINS) + u'/' + source, target));
    QVERIFY(QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeUser));
}

void DaemonLauncherTest::writeFile(const QString &path, const QByteArray &content) const
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray DaemonLauncherTest::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList DaemonLauncherTest::linesOf(const QString &path)
{
    return QString::fromUtf8(readFile(path)).split(u'\n', Qt::SkipEmptyParts);
}

DaemonLauncher::Platform DaemonLauncherTest::platform() const
{
    DaemonLauncher::Platform platform = DaemonLauncher::systemPlatform();
    platform.programFolder = m_installFolder;
    platform.programPath = m_program;
    return platform;
}

// The spy exists before ensureDaemon is called, so a signal emitted during the call is still
// counted.
void DaemonLauncherTest::checkService(DaemonLauncher &launcher)
{
    QSignalSpy checked(&launcher, &DaemonLauncher::serviceChecked);
    launcher.ensureDaemon();
    // Allows 20 s, so the row where systemctl never answers has time to reach the check's own
    // time-out.
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 20000);
}

void DaemonLauncherTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Each path holds a space, and the program path holds an apostrophe too, so any unquoted use
    // of a path in a command or script fails.
    m_bin = m_root.filePath(u"stand-in tools"_s);
    m_installFolder = m_root.filePath(u"Program Files/Tovi VPN"_s);
    m_tempFolder = m_root.filePath(u"temp folder"_s);
    m_runtimeFolder = m_root.filePath(u"run time"_s);
    m_program = m_root.filePath(u"Tovi VPN's build/tovivpn"_s);
    m_stateHome = m_root.filePath(u"state home"_s);
    m_logPath = m_stateHome + u"/tovivpn/tovivpn-relaunch.log"_s;
    // For m_program only the parent folder is made, because the copied program takes that path
    // itself.
    for (const QString &folder :
         { m_bin, m_installFolder, m_tempFolder, m_runtimeFolder, m_program })
        QVERIFY(QDir().mkpath(folder == m_program ? QFileInfo(folder).path() : folder));
    // Other users may write the temporary folder, as they may /tmp.
    QVERIFY(::chmod(QFile::encodeName(m_tempFolder).constData(), 01777) == 0);
    // Only the owner can use the runtime folder, so it counts as private.
    QVERIFY(::chmod(QFile::encodeName(m_runtimeFolder).constData(), 0700) == 0);
    installStandIn(u"systemctl"_s, standIn(u"systemctl"_s));
    installStandIn(u"sleep"_s, standIn(u"sleep"_s));
    installStandIn(u"recordarguments"_s, m_program);

    m_savedPath = qgetenv("PATH");
    // Prepended, so systemctl and sleep are found in m_bin before the system's own.
    qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_savedPath);
    m_savedTemp = qgetenv("TMPDIR");
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(m_tempFolder));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeFolder));
    // Only saved here; init sets it before each test.
    m_savedState = qgetenv("XDG_STATE_HOME");
}

void DaemonLauncherTest::init()
{
    // The call logs are cleared so each test counts only its own calls.
    for (const QString &log : { u"systemctl.calls"_s, u"sleep.calls"_s })
        QFile::remove(standIn(log));
    // leavesFilesAtTheOldFixedNameAlone changes or unsets this, so it is set again.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeFolder));
    // The folder above the log's own, as a first start finds it: missing.
    QVERIFY(QDir(m_stateHome).removeRecursively());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_stateHome));
    QFile::remove(m_program + u".arguments"_s);
    // Put back because startsNothingWithoutADaemonExecutable deletes the daemon.
    installStandIn(u"recordarguments"_s, m_installFolder + u"/tovivpn-daemon"_s);
    QFile::remove(m_installFolder + u"/tovivpn-daemon.arguments"_s);
    // Rows of the relaunch test write not-found here, so "loaded" is restored.
    writeFile(standIn(u"loadstate"_s), "loaded\n");
}

void DaemonLauncherTest::cleanupTestCase()
{
    qputenv("PATH", m_savedPath);
    qputenv("TMPDIR", m_savedTemp);
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    qputenv("XDG_STATE_HOME", m_savedState);
}

void DaemonLauncherTest::startsTheDaemonOnlyWithoutARunningService_data()
{
    QTest::addColumn<QByteArray>("serviceState");
    QTest::addColumn<bool>("started");

    // "active", "activating" and "reloading" count as a running service; every other state, the
    // empty answer included, leads to a start.
    QTest::newRow("running") << QByteArray("active") << false;
    QTest::newRow("starting") << QByteArray("activating") << false;
    QTest::newRow("reloading") << QByteArray("reloading") << false;
    QTest::newRow("stopped") << QByteArray("inactive") << true;
    QTest::newRow("failed") << QByteArray("failed") << true;
    QTest::newRow("stopping") << QByteArray("deactivating") << true;
    QTest::newRow("no systemd") << QByteArray() << true;
}

void DaemonLauncherTest::startsTheDaemonOnlyWithoutARunningService()
{
    QFETCH(QByteArray, serviceState);
    QFETCH(bool, started);
    writeFile(standIn(u"states"_s), serviceState + '\n');

    DaemonLauncher::Platform stood = platform();
    QStringList starts;
    // The wrapper records the path and then calls the real hook, so the daemon really runs and
    // records its arguments.
    const auto startForReal = stood.startDaemon;
    stood.startDaemon = [&](const QString &path) {
        starts << path;
        startForReal(path);
    };
    DaemonLauncher launcher;
    launcher.setPlatform(stood);
    checkService(launcher);

    // Exactly one query is expected, even when the answer leads to a start.
    QCOMPARE(linesOf(standIn(u"systemctl.calls"_s)),
             QStringList { u"is-active tovivpn.service"_s });
    if (!started) {
        QCOMPARE(starts, QStringList());
        return;
    }
    QCOMPARE(starts, QStringList { m_installFolder + u"/tovivpn-daemon"_s });
    // The daemon is a separate process, so the test waits up to 10 s for its arguments file.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_installFolder + u"/tovivpn-daemon.arguments"_s),
                              QByteArray("--foreground\n"), 10000);
}

void DaemonLauncherTest::startsNothingWithoutADaemonExecutable()
{
    writeFile(standIn(u"states"_s), "inactive\n");
    // Succeeds only because init reinstalled the daemon; without the file the hook must not be
    // called.
    QVERIFY(QFile::remove(m_installFolder + u"/tovivpn-daemon"_s));

    DaemonLauncher::Platform stood = platform();
    int starts = 0;
    stood.startDaemon = [&](const QString &) {
        ++starts;
    };
    DaemonLauncher launcher;
    launcher.setPlatform(stood);
    checkService(launcher);

    QCOMPARE(starts, 0);
}

// A systemctl that never answers: the loop keeps turning meanwhile, and after the check's
// own time-out the daemon is started as if no service ran.
void DaemonLauncherTest::aHangingServiceCheckDoesNotHoldTheEventLoop()
{
    // "hang" makes the systemctl tool never answer.
    writeFile(standIn(u"states"_s), "hang\n");
    DaemonLauncher::Platform stood = platform();
    QStringList events;
    stood.startDaemon = [&](const QString &) {
        events << u"daemon started"_s;
    };
    DaemonLauncher launcher;
    launcher.setPlatform(stood);
    connect(&launcher, &DaemonLauncher::serviceChecked, this, [&] { events << u"checked"_s; });
    // The expected order puts LoopTicks' "ten ticks" entry after "returned" and before the start,
    // so the loop must keep turning while systemctl hangs.
    const LoopTicks ticks(events);

    launcher.ensureDaemon();
    events << u"returned"_s;

    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 20000);
    // "daemon started" comes before "checked": the daemon is started before serviceChecked is
    // emitted.
    QCOMPARE(events,
             (QStringList { u"returned"_s, u"ten ticks"_s, u"daemon started"_s, u"checked"_s }));
}

// The Windows service manager answers at once: the daemon is then started before the call
// returns, that is before start-up goes on to build the window.
void DaemonLauncherTest::anAnswerGivenAtOnceStartsTheDaemonBeforeTheCallReturns()
{
    DaemonLauncher::Platform stood = platform();
    QStringList events;
    // The hook gets a context object and a callback; answering false at once means no service is
    // running.
    stood.checkService = [&](QObject *, std::function<void(bool)> answer) {
        events << u"asked"_s;
        answer(false);
    };
    stood.startDaemon = [&](const QString &) {
        events << u"daemon started"_s;
    };
    DaemonLauncher launcher;
    launcher.setPlatform(stood);
    connect(&launcher, &DaemonLauncher::serviceChecked, this, [&] { events << u"checked"_s; });

    launcher.ensureDaemon();
    events << u"returned"_s;

    // All three events come before "returned", so the start and the signal both happen inside
    // ensureDaemon.
    QCOMPARE(events,
             (QStringList { u"asked"_s, u"daemon started"_s, u"checked"_s, u"returned"_s }));
}

void DaemonLauncherTest::writesTheWindowsScriptLineByLine()
{
    const QStringList expected = {
        u"@echo off"_s,
        u"rem ToviVPN post-update relauncher (auto-generated, safe to delete)"_s,
        u"set LOG=%TEMP%\\tovivpn-relaunch.log"_s,
        u"echo [%date% %time%] watchdog started> \"%LOG%\""_s,
        u"rem Phase 1: wait for the installer to stop the service (max ~60 s)."_s,
        u"rem Poll every ~1 s: a silent install can stop+restart the service"_s,
        u"rem in a few seconds, and a coarser poll misses the stop entirely,"_s,
        u"rem stalling the relaunch until this phase times out."_s,
        u"set /a tries=0"_s,
        u":waitstop"_s,
        u"sc query tovivpn | find \"RUNNING\" >nul || goto waitstart"_s,
        u"set /a tries+=1"_s,
        u"if %tries% geq 60 goto up"_s,
        u"ping -n 2 127.0.0.1 >nul"_s,
        u"goto waitstop"_s,
        u"rem Phase 2: wait for the installer to start it again (max ~3 min)."_s,
        u"rem Poll every ~1 s so the UI reopens promptly once the service is back."_s,
        u":waitstart"_s,
        u"echo [%date% %time%] service stopped, waiting for restart>> \"%LOG%\""_s,
        u"set /a tries=0"_s,
        u":waitloop"_s,
        u"sc query tovivpn | find \"RUNNING\" >nul && goto up"_s,
        u"set /a tries+=1"_s,
        u"if %tries% geq 180 goto up"_s,
        u"ping -n 2 127.0.0.1 >nul"_s,
        u"goto waitloop"_s,
        u":up"_s,
        u"rem Short grace so file locks settle; ~0.5 s via an unreachable"_s,
        u"rem TEST-NET addr (RFC5737) \u2014 the UI's pipe client retries anyway."_s,
        u"ping -n 1 -w 500 192.0.2.1 >nul 2>&1"_s,
        u"echo [%date% %time%] launching UI>> \"%LOG%\""_s,
        u"start \"\" \"C:\\Program Files\\ToviVPN\\tovivpn.exe\" --after-update"_s,
        u"echo [%date% %time%] start exit code %errorlevel%>> \"%LOG%\""_s,
        u"del \"%~f0\""_s,
    };
    const QByteArray script =
            DaemonLauncher::windowsRelaunchScript("C:\\Program Files\\ToviVPN\\tovivpn.exe");

    // Every line ends in CRLF: 34 newlines, and each one follows a carriage return.
    QVERIFY(script.endsWith("\r\n"));
    QCOMPARE(script.count('\n'), 34);
    QCOMPARE(script.count("\r\n"), 34);
    // SkipEmptyParts drops the empty piece after the last CRLF, leaving 34 lines.
    const QStringList lines = QString::fromUtf8(script).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    // Compared one line at a time, so a failure names the line that differs.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
}

void DaemonLauncherTest::keepsPercentSignsInTheWindowsScriptPath()
{
    const QByteArray script =
            DaemonLauncher::windowsRelaunchScript("C:\\Apps\\100% VPN\\tovivpn.exe");
    // In a batch file a single % starts a variable expansion, so the path's "100%" must appear as
    // "100%%" to stay literal.
    QVERIFY(script.contains(
            "\r\nstart \"\" \"C:\\Apps\\100%% VPN\\tovivpn.exe\" --after-update\r\n"));
}

void DaemonLauncherTest::relaunchScriptWaitsForTheServiceAndStartsTheInterface_data()
{
    QTest::addColumn<QByteArray>("loadState");
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QStringList>("log");
    // The number of is-active queries the script makes; pauses is the number of one-second sleeps.
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("pauses");

    const QString started = u"watchdog started"_s;
    const QString stopped = u"service stopped, waiting for restart"_s;
    const QString launching = u"launching UI"_s;
    const QString exitCode = u"start exit code 0"_s;

    // Trace: active, active (two polls, two pauses), inactive ends phase one; phase two reads
    // inactive (one pause), then active: 5 polls and 3 pauses.
    QTest::newRow("stop and restart seen")
            << QByteArray("loaded") << QByteArray("active\nactive\ninactive\ninactive\nactive\n")
            << QStringList { started, stopped, launching, exitCode } << 5 << 3;
    // One poll finds the service stopped, then phase two makes 180 polls; the last one reaches the
    // limit without pausing, giving 179 pauses. The last state line answers every later poll.
    QTest::newRow("already stopped, never back")
            << QByteArray("loaded") << QByteArray("inactive\n")
            << QStringList { started, stopped, launching, exitCode } << 1 + 180 << 179;
    // Sixty polls reach the phase-one limit, with a pause after each poll but the last.
    QTest::newRow("never stops") << QByteArray("loaded") << QByteArray("active\n")
                                 << QStringList { started, launching, exitCode } << 60 << 59;
    // With no unit loaded, the script neither polls nor pauses and logs no "stopped" line.
    QTest::newRow("no unit") << QByteArray("not-found") << QByteArray("inactive\n")
                             << QStringList { started, launching, exitCode } << 0 << 0;
}

void DaemonLauncherTest::relaunchScriptWaitsForTheServiceAndStartsTheInterface()
{
    QFETCH(QByteArray, loadState);
    QFETCH(QByteArray, states);
    QFETCH(QStringList, log);
    QFETCH(int, polls);
    QFETCH(int, pauses);
    writeFile(standIn(u"loadstate"_s), loadState + '\n');
    writeFile(standIn(u"states"_s), states);
    DaemonLauncher::Platform stood = platform();
    QString scriptPath;
    // Records the script's path and still runs the script, so its effects can be checked.
    const auto startForReal = stood.startRelaunchScript;
    stood.startRelaunchScript = [&](const QString &path) {
        scriptPath = path;
        startForReal(path);
    };

    DaemonLauncher::relaunchAfterUpdate(stood);

    // The script lives in a new folder named tovivpn-relaunch-… inside the private runtime folder.
    QVERIFY(scriptPath.startsWith(m_runtimeFolder + u"/tovivpn-relaunch-"_s));
    // The script removes itself and the folder made for it, and leaves its log.
    const QString scriptFolder = QFileInfo(scriptPath).path();
    // The script deletes its own folder when it ends; the test waits up to 30 s for that.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(scriptFolder), 30000);
    // Hidden entries are included, so no trace of the run may remain in the runtime folder.
    QVERIFY(QDir(m_runtimeFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    const QString logPath = m_logPath;
    // The interface was started with --after-update.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_program + u".arguments"_s), QByteArray("--after-update\n"),
                              10000);
    struct stat logInfo = {};
    // lstat does not follow links, so the log itself must be a regular file with mode 0600.
    QVERIFY(::lstat(QFile::encodeName(logPath).constData(), &logInfo) == 0);
    QVERIFY(S_ISREG(logInfo.st_mode));
    QCOMPARE(logInfo.st_mode & 0777, mode_t(0600));

    // Each log line is "[YYYY-MM-DD HH:MM:SS] message"; the message is captured for comparison.
    static const QRegularExpression stamped(uR"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (.*)$)"_s);
    QStringList messages;
    for (const QString &line : linesOf(logPath)) {
        const QRegularExpressionMatch match = stamped.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        messages << match.captured(1);
    }
    QCOMPARE(messages, log);

    const QStringList calls = linesOf(standIn(u"systemctl.calls"_s));
    QCOMPARE(calls.count(u"is-active tovivpn.service"_s), polls);
    // pauses entries of "1", then the 0.5 s grace the script takes before the launch.
    QStringList expectedPauses(pauses, u"1"_s);
    expectedPauses << u"0.5"_s; // the grace before the launch
    QCOMPARE(linesOf(standIn(u"sleep.calls"_s)), expectedPauses);
}

void DaemonLauncherTest::leavesFilesAtTheOldFixedNameAlone_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("runtimeFolder");
    QTest::addColumn<bool>("inRuntimeFolder");

    // What another user may leave at the old names in the shared temporary folder.
    const QStringList plants = { u"leftover script"_s, u"world-writable file"_s,
                                 u"link to a victim"_s };
    // Each planted case is run once with no runtime folder and once with a private one.
    for (const QString &planted : plants) {
        QTest::newRow(qPrintable(planted + u", no runtime folder"_s))
                << planted << QString() << false;
        QTest::newRow(qPrintable(planted + u", runtime folder"_s))
                << planted << u"private"_s << true;
    }
    // A runtime folder with mode 0777 is not used; the script then goes under TMPDIR.
    QTest::newRow("a runtime folder others may write is not used")
            << u"link to a victim"_s << u"shared"_s << false;
}

void DaemonLauncherTest::leavesFilesAtTheOldFixedNameAlone()
{
    QFETCH(QString, planted);
    QFETCH(QString, runtimeFolder);
    QFETCH(bool, inRuntimeFolder);

    // With an empty row value this path is never made or used.
    const QString runtime = m_root.filePath(u"runtime "_s + runtimeFolder);
    if (runtimeFolder.isEmpty()) {
        // Unset, so the launcher has only TMPDIR left.
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(),
                        runtimeFolder == u"shared"_s ? 0777 : 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    const QString victim = m_root.filePath(u"victim's .bashrc"_s);
    writeFile(victim, "the user's own file\n");
    const QStringList oldNames = { m_tempFolder + u"/tovivpn-relaunch.sh"_s,
                                   m_tempFolder + u"/tovivpn-relaunch.log"_s };
    for (const QString &oldName : oldNames) {
        // QFile::link fails when the link name already exists, so any earlier entry is removed
        // first.
        QFile::remove(oldName);
        if (planted == u"link to a victim"_s) {
            // Skips writeFile, which would otherwise write through the link into the file it
            // points to.
            QVERIFY(QFile::link(victim, oldName));
            continue;
        }
        writeFile(oldName, "planted\n");
        if (planted == u"world-writable file"_s)
            QVERIFY(::chmod(QFile::encodeName(oldName).constData(), 0666) == 0);
    }

    DaemonLauncher::Platform stood = platform();
    QStringList starts;
    stood.startRelaunchScript = [&](const QString &path) {
        starts << path;
    };
    DaemonLauncher::relaunchAfterUpdate(stood);

    // Nothing was written through the planted links.
    QCOMPARE(readFile(victim), QByteArray("the user's own file\n"));
    for (const QString &oldName : oldNames) {
        if (planted == u"link to a victim"_s)
            QCOMPARE(QFileInfo(oldName).symLinkTarget(), victim);
        else
            QCOMPARE(readFile(oldName), QByteArray("planted\n"));
        // Cleared so the next row can plant its own entries.
        QFile::remove(oldName);
    }

    QCOMPARE(starts.size(), 1);
    const QFileInfo script(starts.constFirst());
    // The file name is fixed, but it sits in a fresh folder of its own rather than at the old
    // name.
    QCOMPARE(script.fileName(), u"tovivpn-relaunch.sh"_s);
    const QString parent = inRuntimeFolder ? runtime : m_tempFolder;
    QVERIFY2(script.path().startsWith(parent + u"/tovivpn-relaunch-"_s), qPrintable(script.path()));
    struct stat folder = {};
    QVERIFY(::lstat(QFile::encodeName(script.path()).constData(), &folder) == 0);
    QVERIFY(S_ISDIR(folder.st_mode));
    // The folder is a real directory, not a link, has mode 0700 and belongs to the user running
    // the test.
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    QCOMPARE(folder.st_uid, ::getuid());
    // The script is only recorded, never run, so its text is compared with unixRelaunchScript for
    // the same program and log.
    QCOMPARE(readFile(script.filePath()), DaemonLauncher::unixRelaunchScript(m_program, m_logPath));
    // Removed by hand because the script never ran to delete its own folder.
    QVERIFY(QDir(script.path()).removeRecursively());
}

void DaemonLauncherTest::startsNothingWhenTheScriptCannotBeWritten()
{
    DaemonLauncher::Platform stood = platform();
    // Points the script at a folder that does not exist, so the script cannot be written.
    stood.scriptFolder = [this] {
        return m_root.filePath(u"no such folder"_s);
    };
    int starts = 0;
    stood.startRelaunchScript = [&](const QString &) {
        ++starts;
    };

    DaemonLauncher::relaunchAfterUpdate(stood);

    QCOMPARE(starts, 0);
}

void DaemonLauncherTest::keepsTheLogInAPrivatePlaceOfTheUsersOwn_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("kept");

    // Plain files and folders are used for the log; links, FIFOs and a folder where the log should
    // be are not.
    QTest::newRow("nothing yet") << u"nothing"_s << true;
    QTest::newRow("an earlier log") << u"earlier log"_s << true;
    QTest::newRow("a folder others may read") << u"open folder"_s << true;
    QTest::newRow("the folder is a link") << u"folder link"_s << false;
    QTest::newRow("the log is a link to a victim") << u"log link"_s << false;
    QTest::newRow("the log is a FIFO") << u"fifo"_s << false;
    QTest::newRow("the log is a folder") << u"log folder"_s << false;
}

// The log's place is the user's alone (0700) and kept from one relaunch to the next;
// what is found there and is not the user's plain file is left alone, and the log then
// stays beside the script in the script's own fresh folder.
void DaemonLauncherTest::keepsTheLogInAPrivatePlaceOfTheUsersOwn()
{
    QFETCH(QString, found);
    QFETCH(bool, kept);

    const QString logFolder = QFileInfo(m_logPath).path();
    const QString victim = m_root.filePath(u"victim's notes"_s);
    writeFile(victim, "the user's own file\n");
    const QString elsewhere = m_root.filePath(u"elsewhere"_s);
    // Made empty for each row; it must still be empty at the end, proving nothing was written
    // through the folder link.
    QVERIFY(QDir(elsewhere).removeRecursively() && QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(m_stateHome));
    if (found == u"folder link"_s) {
        QVERIFY(QFile::link(elsewhere, logFolder));
    } else if (found != u"nothing"_s) {
        QVERIFY(QDir().mkpath(logFolder));
        // Mode 0755 is the "open folder" row; a kept folder must end up at 0700.
        QVERIFY(::chmod(QFile::encodeName(logFolder).constData(),
                        found == u"open folder"_s ? 0755 : 0700) == 0);
    }
    if (found == u"earlier log"_s)
        writeFile(m_logPath, "an earlier relaunch\n");
    else if (found == u"log link"_s)
        QVERIFY(QFile::link(victim, m_logPath));
    else if (found == u"fifo"_s)
        QVERIFY(::mkfifo(QFile::encodeName(m_logPath).constData(), 0600) == 0);
    else if (found == u"log folder"_s)
        QVERIFY(QDir().mkpath(m_logPath));

    DaemonLauncher::Platform stood = platform();
    QStringList starts;
    stood.startRelaunchScript = [&](const QString &path) {
        starts << path;
    };
    DaemonLauncher::relaunchAfterUpdate(stood);

    QCOMPARE(starts.size(), 1);
    const QFileInfo script(starts.constFirst());
    // When the log cannot be kept in its usual place, it goes beside the script in the script's
    // own folder.
    const QString expectedLog = kept ? m_logPath : script.path() + u"/tovivpn-relaunch.log"_s;
    QCOMPARE(readFile(script.filePath()),
             DaemonLauncher::unixRelaunchScript(m_program, expectedLog));
    // The file the link pointed to is unchanged.
    QCOMPARE(readFile(victim), QByteArray("the user's own file\n"));
    QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    if (kept) {
        struct stat info = {};
        // lstat again, so a link at either path fails the check rather than being followed.
        QVERIFY(::lstat(QFile::encodeName(logFolder).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QVERIFY(::lstat(QFile::encodeName(m_logPath).constData(), &info) == 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
    QVERIFY(QDir(script.path()).removeRecursively());
    // Removing the link leaves the folder it pointed to in place.
    if (found == u"folder link"_s)
        QVERIFY(QFile::remove(logFolder));
}

// Runs the tests with a core application and no GUI; the event loop is still needed for the signal
// waits.
QTEST_GUILESS_MAIN(DaemonLauncherTest)
#include "tst_daemonlauncher.moc"
