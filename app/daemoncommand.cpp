/*
 * Answers a terminal command over a connection of its own to the daemon. run builds a PipeClient,
 * a DaemonReadiness on it, and an InstanceCommands whose actions send on that client. reachDaemon
 * then runs an event loop until the commands report the daemon settled or reachMs passes. If
 * readiness is still unknown after that, a status request still gets a done answer built from what
 * is known, and any other request gets the unreachable answer. Otherwise the request is handled,
 * and a second loop waits for its first answer.
 */
#include "app/daemoncommand.h"

#include "app/daemonreadiness.h"
#include "app/instancechannel.h"
#include "app/instancecommands.h"
#include "ipc/pipeclient.h"
#include "settings/appsettings.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace DaemonCommand {
namespace {

// Until the daemon is ready and its report taken in, or the first attempt has failed.
bool reachDaemon(PipeClient &client, const DaemonReadiness &readiness,
                 const InstanceCommands &commands)
{
    QEventLoop loop;
    const auto check = [&] {
        if (commands.daemonSettled())
            loop.quit();
    };
    QObject::connect(&readiness, &DaemonReadiness::changed, &loop, check);
    QObject::connect(&client, &PipeClient::statusChanged, &loop, check);
    // The timer quits the loop even if no signal ever comes, so the wait never exceeds reachMs.
    QTimer::singleShot(reachMs, &loop, &QEventLoop::quit);
    client.connectToPipe();
    // A settled state already reached here would bring no further signal, so the loop is then
    // skipped.
    if (!commands.daemonSettled())
        loop.exec();
    return readiness.isKnown();
}

} // namespace

QJsonObject run(const QJsonObject &request)
{
    PipeClient client;
    DaemonReadiness readiness(client);
    // The stored settings are read only for a connect, and written by nobody here.
    std::unique_ptr<AppSettings> settings;
    if (request.value("command"_L1).toString() == "connect"_L1)
        settings = std::make_unique<AppSettings>();
    InstanceCommands commands(client, readiness,
                              { [&] {
                                   client.sendConnectWithSplit(
                                           settings->whitelist(), settings->games(),
                                           settings->transport(), settings->splitDefaultRoute(),
                                           settings->splitRules());
                               },
                                [&client] { client.sendDisconnect(); },
                                {},
                                {},
                                [&client] {
                                    client.retryNow();
                                } });

    if (!reachDaemon(client, readiness, commands)) {
        if (request.value("command"_L1).toString() == "status"_L1)
            return InstanceChannel::done({ { u"status"_s, commands.statusObject() } });
        return commands.unreachableAnswer();
    }

    std::optional<QJsonObject> answer;
    QEventLoop loop;
    // Only the first answer is kept; any later call of this callback is ignored.
    commands.handle(request, InstanceCommands::Answer([&](const QJsonObject &given) {
                        if (answer)
                            return;
                        answer = given;
                        loop.quit();
                    }));
    // The callback may answer before handle returns, and then no loop is run.
    if (!answer)
        loop.exec();
    return *answer;
}

} // namespace DaemonCommand
