/*
 * Starts the daemon when the interface opens and its service isn't running. After an update, it
 * writes and starts a script that waits for the service to stop and come back, then reopens the
 * interface. Every system call goes through Platform; systemPlatform fills it from systemCalls
 * plus this program's folder and path, and setPlatform swaps it. ensureDaemon decides at once when
 * there is no service check, or later through the check's callback, and emits serviceChecked
 * either way. relaunchAfterUpdate returns quietly at the first missing function or failing step.
 */
#include "desktop/daemonlauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

DaemonLauncher::DaemonLauncher(QObject *parent)
    : QObject(parent)
    , m_platform(systemPlatform())
{
}

DaemonLauncher::Platform DaemonLauncher::systemPlatform()
{
    Platform platform = systemCalls();
    platform.programFolder = QCoreApplication::applicationDirPath();
    platform.programPath = QCoreApplication::applicationFilePath();
    return platform;
}

void DaemonLauncher::ensureDaemon()
{
    // Without a check the daemon is treated as not running, so a start is attempted.
    if (!m_platform.checkService) {
        startDaemonIfPresent();
        emit serviceChecked();
        return;
    }
    // The launcher is the context, so per Platform's rule the question ends with it and the answer
    // never reaches a destroyed launcher.
    m_platform.checkService(this, [this](bool running) {
        if (!running)
            startDaemonIfPresent();
        emit serviceChecked();
    });
}

void DaemonLauncher::startDaemonIfPresent()
{
    const QString daemonPath = m_platform.programFolder + u'/' + daemonExecutableName();
    // A missing daemon file starts nothing, yet serviceChecked is still emitted by the caller.
    if (!QFileInfo(daemonPath).isFile())
        return;
    if (m_platform.startDaemon)
        m_platform.startDaemon(daemonPath);
}

void DaemonLauncher::relaunchAfterUpdate()
{
    relaunchAfterUpdate(systemPlatform());
}

void DaemonLauncher::relaunchAfterUpdate(const Platform &platform)
{
    const QString folder = platform.scriptFolder ? platform.scriptFolder() : QString();
    if (folder.isEmpty())
        return;
    const QString scriptPath = folder + u'/' + relaunchScriptName();
    const QString logPath = platform.relaunchLog ? platform.relaunchLog(folder) : QString();
    const QByteArray text = relaunchScript(QDir::toNativeSeparators(platform.programPath), logPath);
    // With no writer, or a failed write, the script is never started.
    if (!platform.writeScript || !platform.writeScript(scriptPath, text))
        return;
    if (platform.startRelaunchScript)
        platform.startRelaunchScript(scriptPath);
}

// The script polls the service about once a second, using ping -n 2 as a delay. It waits up to 60
// tries for the stop, then up to 180 for the restart. Either timeout still jumps to the launch.
// Lines end in CRLF, and the script deletes itself through %~f0.
QByteArray DaemonLauncher::windowsRelaunchScript(const QByteArray &programPath)
{
    // cmd expands percent signs even inside quotes; doubling them keeps such a path intact.
    QByteArray quotedPath = programPath;
    // For example, C:\a%b becomes C:\a%%b.
    quotedPath.replace("%", "%%");
    const QStringList beforeLaunch = {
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
    };
    const QStringList afterLaunch = {
        u"echo [%date% %time%] start exit code %errorlevel%>> \"%LOG%\""_s,
        u"del \"%~f0\""_s,
    };
    QByteArray text;
    for (const QString &line : beforeLaunch)
        text += line.toUtf8() + "\r\n";
    // The empty quoted title is needed because start takes its first quoted argument as a window
    // title.
    text += "start \"\" \"" + quotedPath + "\" --after-update\r\n";
    for (const QString &line : afterLaunch)
        text += line.toUtf8() + "\r\n";
    return text;
}

namespace {

// Single quotes keep every character of a path literal in sh; a quote itself is closed,
// escaped and reopened.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // For example, it's becomes 'it'\''s'.
    quoted.replace(u'\'', u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

} // namespace

// The script waits only where the unit is loaded, and waits for the restart only after seeing the
// stop. It launches only an executable path, logging code 127 otherwise, and removes itself and
// its folder.
QByteArray DaemonLauncher::unixRelaunchScript(const QString &programPath, const QString &logPath)
{
    const QString script = uR"script(#!/bin/sh
# ToviVPN post-update relauncher (auto-generated, safe to delete)
# It lives in a folder of its own, made for it alone, and removes that folder at the end.
# Its log stays, for the user and for support.
HERE=$(dirname -- "$0")
LOG=%2
UI=%1
stamp() { date '+%Y-%m-%d %H:%M:%S'; }
service_running() { [ "$(systemctl is-active tovivpn.service 2>/dev/null)" = active ]; }
service_installed() {
    [ "$(systemctl show --property=LoadState --value tovivpn.service 2>/dev/null)" = loaded ]
}
echo "[$(stamp)] watchdog started" > "$LOG"
# A development setup has no unit at all: nothing will stop or start, so launch at once.
if service_installed; then
    # Phase 1: wait for the installer to stop the service (max ~60 s).
    # Poll every ~1 s: a silent install can stop+restart the service
    # in a few seconds, and a coarser poll misses the stop entirely.
    tries=0
    stopped=yes
    while service_running; do
        tries=$((tries + 1))
        if [ "$tries" -ge 60 ]; then stopped=no; break; fi
        sleep 1
    done
    # Phase 2: wait for the installer to start it again (max ~3 min).
    if [ "$stopped" = yes ]; then
        echo "[$(stamp)] service stopped, waiting for restart" >> "$LOG"
        tries=0
        until service_running; do
            tries=$((tries + 1))
            if [ "$tries" -ge 180 ]; then break; fi
            sleep 1
        done
    fi
fi
# Short grace so files settle; the UI's pipe client retries anyway.
sleep 0.5 2>/dev/null || sleep 1
echo "[$(stamp)] launching UI" >> "$LOG"
if [ -x "$UI" ]; then
    "$UI" --after-update </dev/null >/dev/null 2>&1 &
    code=0
else
    code=127
fi
echo "[$(stamp)] start exit code $code" >> "$LOG"
rm -f -- "$0"
rmdir -- "$HERE" 2>/dev/null
)script"_s;
    // The multi-argument arg substitutes %1 and %2 in one pass. The date's %Y-style specifiers are
    // not numbered, so they stay, and a path containing %2 is not expanded again.
    return script.arg(shellQuoted(programPath), shellQuoted(logPath)).toUtf8();
}
