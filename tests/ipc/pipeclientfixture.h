#pragma once

#include "fakedaemon.h"
#include "ipc/pipeclient.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// What the pipe client's test programs share: a client wired to the fake daemon, with the
// test's clock.
namespace PipeClientFixture {

inline constexpr int settleMs = 5000; // generous: the event loop may be slow under load

inline QByteArray statusLine(const QByteArray &members)
{
    return R"({"type":"status",)" + members + "}\n";
}

// The system's platform with the pipe and, when given, the clock replaced.
inline PipeClient::Platform platform(const QString &pipeName, std::function<qint64()> now = {})
{
    PipeClient::Platform platform = PipeClient::systemPlatform();
    platform.pipeName = pipeName;
    if (now)
        platform.now = std::move(now);
    return platform;
}

// The system's platform with the clock replaced.
inline PipeClient::Platform platformWithClock(std::function<qint64()> now)
{
    PipeClient::Platform platform = PipeClient::systemPlatform();
    platform.now = std::move(now);
    return platform;
}

// A client connected to the fake daemon with its handshake already received.
inline bool connectClient(PipeClient &client, FakeDaemon &daemon, std::function<qint64()> now)
{
    if (!daemon.listen())
        return false;
    client.setPlatform(platform(daemon.path(), std::move(now)));
    client.connectToPipe();
    return QTest::qWaitFor([&] { return daemon.lines().size() == 1; }, settleMs);
}

// Switches the process to QStandardPaths' test mode and to a program-data folder of its own,
// without a token at the start of each test: where the handshake reads its token.
inline bool setUpProgramData(const QTemporaryDir &folder)
{
    QStandardPaths::setTestModeEnabled(true);
    return folder.isValid();
}

inline void emptyProgramData(const QTemporaryDir &folder)
{
    qputenv("PROGRAMDATA", folder.path().toUtf8());
    QFile::remove(folder.filePath(QStringLiteral("ToviVPN/pipe.token")));
}

} // namespace PipeClientFixture
