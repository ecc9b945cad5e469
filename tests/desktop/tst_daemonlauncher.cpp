#include "desktop/daemonlauncher.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The Linux side runs for real against stand-ins for systemctl, sleep, the daemon and the
// interface, all in folders whose paths hold spaces. The Windows script is only read.
class DaemonLauncherTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startsTheDaemonOnlyWithoutARunningService_data();
    void startsTheDaemonOnlyWithoutARunningService();
    void startsNothingWithoutADaemonExecutable();

    void writesTheWindowsScriptLineByLine();
    void keepsPercentSignsInTheWindowsScriptPath();

    void relaunchScriptWaitsForTheServiceAndStartsTheInterface_data();
    void relaunchScriptWaitsForTheServiceAndStartsTheInterface();
    void overwritesALeftoverScript();
    void startsNothingWhenTheScriptCannotBeWritten();

private:
    QString standIn(const QString &name) const { return m_bin + u'/' + name; }
    void installStandIn(const QString &source, const QString &target) const;
    void writeFile(const QString &path, const QByteArray &content) const;
    static QByteArray readFile(const QString &path);
    static QStringList linesOf(const QString &path);
    DaemonLauncher::Platform platform() const;

    QTemporaryDir m_root;
    QString m_bin;
    QString m_installFolder;
    QString m_tempFolder;
    QString m_program;
    QByteArray m_savedPath;
};

void DaemonLauncherTest::installStandIn(const QString &source, const QString &target) const
{
    QFile::remove(target);
    QVERIFY(QFile::copy(QStringLiteral(TOVIVPN_LAUNCHER_STANDINS) + u'/' + source, target));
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
    const QString tempFolder = m_tempFolder;
    platform.tempFolder = [tempFolder] {
        return tempFolder;
    };
    return platform;
}

void DaemonLauncherTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_bin = m_root.filePath(u"stand-in tools"_s);
    m_installFolder = m_root.filePath(u"Program Files/Tovi VPN"_s);
    m_tempFolder = m_root.filePath(u"temp folder"_s);
    m_program = m_root.filePath(u"Tovi VPN's build/tovivpn"_s);
    for (const QString &folder : { m_bin, m_installFolder, m_tempFolder, m_program })
        QVERIFY(QDir().mkpath(folder == m_program ? QFileInfo(folder).path() : folder));
    installStandIn(u"systemctl"_s, standIn(u"systemctl"_s));
    installStandIn(u"sleep"_s, standIn(u"sleep"_s));
    installStandIn(u"recordarguments"_s, m_program);

    m_savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_savedPath);
}

void DaemonLauncherTest::init()
{
    for (const QString &log : { u"systemctl.calls"_s, u"sleep.calls"_s })
        QFile::remove(standIn(log));
    QFile::remove(m_program + u".arguments"_s);
    installStandIn(u"recordarguments"_s, m_installFolder + u"/tovivpn-daemon"_s);
    QFile::remove(m_installFolder + u"/tovivpn-daemon.arguments"_s);
    writeFile(standIn(u"loadstate"_s), "loaded\n");
}

void DaemonLauncherTest::cleanupTestCase()
{
    qputenv("PATH", m_savedPath);
}

void DaemonLauncherTest::startsTheDaemonOnlyWithoutARunningService_data()
{
    QTest::addColumn<QByteArray>("serviceState");
    QTest::addColumn<bool>("started");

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
    const auto startForReal = stood.startDaemon;
    stood.startDaemon = [&](const QString &path) {
        starts << path;
        startForReal(path);
    };
    DaemonLauncher launcher;
    launcher.setPlatform(stood);
    launcher.ensureDaemon();

    QCOMPARE(linesOf(standIn(u"systemctl.calls"_s)),
             QStringList { u"is-active tovivpn.service"_s });
    if (!started) {
        QCOMPARE(starts, QStringList());
        return;
    }
    QCOMPARE(starts, QStringList { m_installFolder + u"/tovivpn-daemon"_s });
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_installFolder + u"/tovivpn-daemon.arguments"_s),
                              QByteArray("--foreground\n"), 10000);
}

void DaemonLauncherTest::startsNothingWithoutADaemonExecutable()
{
    writeFile(standIn(u"states"_s), "inactive\n");
    QVERIFY(QFile::remove(m_installFolder + u"/tovivpn-daemon"_s));

    DaemonLauncher::Platform stood = platform();
    int starts = 0;
    stood.startDaemon = [&](const QString &) {
        ++starts;
    };
    DaemonLauncher launcher;
    launcher.setPlatform(stood);
    launcher.ensureDaemon();

    QCOMPARE(starts, 0);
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

    QVERIFY(script.endsWith("\r\n"));
    QCOMPARE(script.count('\n'), 34);
    QCOMPARE(script.count("\r\n"), 34);
    const QStringList lines = QString::fromUtf8(script).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
}

void DaemonLauncherTest::keepsPercentSignsInTheWindowsScriptPath()
{
    const QByteArray script =
            DaemonLauncher::windowsRelaunchScript("C:\\Apps\\100% VPN\\tovivpn.exe");
    QVERIFY(script.contains(
            "\r\nstart \"\" \"C:\\Apps\\100%% VPN\\tovivpn.exe\" --after-update\r\n"));
}

void DaemonLauncherTest::relaunchScriptWaitsForTheServiceAndStartsTheInterface_data()
{
    QTest::addColumn<QByteArray>("loadState");
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("pauses");

    const QString started = u"watchdog started"_s;
    const QString stopped = u"service stopped, waiting for restart"_s;
    const QString launching = u"launching UI"_s;
    const QString exitCode = u"start exit code 0"_s;

    QTest::newRow("stop and restart seen")
            << QByteArray("loaded") << QByteArray("active\nactive\ninactive\ninactive\nactive\n")
            << QStringList { started, stopped, launching, exitCode } << 5 << 3;
    QTest::newRow("already stopped, never back")
            << QByteArray("loaded") << QByteArray("inactive\n")
            << QStringList { started, stopped, launching, exitCode } << 1 + 180 << 179;
    QTest::newRow("never stops") << QByteArray("loaded") << QByteArray("active\n")
                                 << QStringList { started, launching, exitCode } << 60 << 59;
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
    const QString logPath = m_tempFolder + u"/tovivpn-relaunch.log"_s;
    writeFile(logPath, "left from an earlier update\n");
    const QString scriptPath = m_tempFolder + u"/tovivpn-relaunch.sh"_s;

    DaemonLauncher::relaunchAfterUpdate(platform());

    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(scriptPath), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_program + u".arguments"_s), QByteArray("--after-update\n"),
                              10000);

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
    QStringList expectedPauses(pauses, u"1"_s);
    expectedPauses << u"0.5"_s; // the grace before the launch
    QCOMPARE(linesOf(standIn(u"sleep.calls"_s)), expectedPauses);
}

void DaemonLauncherTest::overwritesALeftoverScript()
{
    const QString scriptPath = m_tempFolder + u"/tovivpn-relaunch.sh"_s;
    writeFile(scriptPath, QByteArray(100000, '#'));
    DaemonLauncher::Platform stood = platform();
    QStringList starts;
    stood.startRelaunchScript = [&](const QString &path) {
        starts << path;
    };

    DaemonLauncher::relaunchAfterUpdate(stood);

    QCOMPARE(starts, QStringList { scriptPath });
    QCOMPARE(readFile(scriptPath), DaemonLauncher::unixRelaunchScript(m_program));
    QFile::remove(scriptPath);
}

void DaemonLauncherTest::startsNothingWhenTheScriptCannotBeWritten()
{
    DaemonLauncher::Platform stood = platform();
    stood.tempFolder = [this] {
        return m_root.filePath(u"no such folder"_s);
    };
    int starts = 0;
    stood.startRelaunchScript = [&](const QString &) {
        ++starts;
    };

    DaemonLauncher::relaunchAfterUpdate(stood);

    QCOMPARE(starts, 0);
}

QTEST_GUILESS_MAIN(DaemonLauncherTest)
#include "tst_daemonlauncher.moc"
