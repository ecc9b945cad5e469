/*
 * Turns each command from the instance channel into actions on the running client, and answers
 * each request once. Commands that need the daemon first nudge a retry while readiness is unknown.
 * Status, connect and disconnect then go through untilDone: it runs a step at once, and again on
 * each readiness change or recheckMs tick, until the step answers or the wait ends and the timeout
 * answer goes out. Step lambdas keep their progress in shared pointers, so every copy held by a
 * connection sees the same flags.
 */
#include "app/instancecommands.h"

#include "app/daemonreadiness.h"
#include "app/windowsurface.h"
#include "ipc/pipeclient.h"
#include "ipc/vpnstate.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QJsonObject stateAnswer(const QString &state)
{
    return InstanceChannel::done({ { u"state"_s, state } });
}

} // namespace

InstanceCommands::InstanceCommands(const PipeClient &client, const DaemonReadiness &readiness,
                                   Actions actions, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_readiness(readiness)
    , m_actions(std::move(actions))
{
}

void InstanceCommands::handle(const QJsonObject &request, const InstanceChannel::Reply &reply)
{
    // The Reply is copied into the callback, so an answer given after a long wait still finds the
    // socket if the caller is there.
    handle(request, [reply](const QJsonObject &answer) { reply.send(answer); });
}

void InstanceCommands::handle(const QJsonObject &request, const Answer &answer)
{
    // A missing or non-string command becomes an empty string and ends in the unknown-command
    // answer.
    const QString command = request.value("command"_L1).toString();
    const bool needsDaemon =
            command == "status"_L1 || command == "connect"_L1 || command == "disconnect"_L1;
    // A daemon that came back is found now, not after the client's pause between attempts.
    if (needsDaemon && !m_readiness.isKnown() && m_actions.retryDaemon)
        m_actions.retryDaemon();
    // Show and quit count only when their action is set; without it they fall through to the usage
    // error.
    if (command == "show"_L1 && m_actions.showWindow) {
        // The token is handed over before the window is shown; a request without one passes an
        // empty string.
        WindowSurface::useActivationToken(request.value("activation_token"_L1).toString());
        m_actions.showWindow();
        answer(InstanceChannel::done());
    } else if (command == "ping"_L1) {
        // A start that found this instance and leaves without showing anything.
        answer(InstanceChannel::done());
    } else if (command == "status"_L1) {
        answerStatus(answer);
    } else if (command == "connect"_L1) {
        // The wait defaults to true when the request omits "wait" or gives a value that is not a
        // boolean.
        connectTunnel(request.value("wait"_L1).toBool(true), answer);
    } else if (command == "disconnect"_L1) {
        disconnectTunnel(answer);
    } else if (command == "quit"_L1 && m_actions.quit) {
        answer(InstanceChannel::done());
        // After this turn of the event loop, so the answer is on its way first.
        QTimer::singleShot(0, this, [this] { m_actions.quit(); });
    } else {
        answer(InstanceChannel::usageError(u"unknown command"_s));
    }
}

void InstanceCommands::answerStatus(const Answer &answer)
{
    // The answer is built at each call, so the timeout answer carries the state current when the
    // wait ends.
    const auto status = [this] {
        return InstanceChannel::done({ { u"status"_s, statusObject() } });
    };
    // The retried attempt decides: the daemon is ready, or the attempt ended and its reason
    // is current rather than the one the last attempt before the pause left.
    untilDone(statusWaitMs, answer, status, [this, answer, status] {
        // Unsettled steps keep waiting; after statusWaitMs (3000 ms) the same status object is
        // sent anyway.
        if (!daemonSettled())
            return false;
        answer(status());
        return true;
    });
}

bool InstanceCommands::daemonSettled() const
{
    // While an attempt runs, reachingDaemon keeps this false even if an old problem text is still
    // set.
    return m_readiness.isKnown() ||
            (!m_client.reachingDaemon() && !m_client.daemonProblem().isEmpty());
}

QJsonObject InstanceCommands::unreachableAnswer() const
{
    return { { u"result"_s, u"unreachable"_s }, { u"reason"_s, m_client.daemonProblem() } };
}

QJsonObject InstanceCommands::noAnswerInTime() const
{
    // Ready but silent means the daemon was slow; not ready means it could not be reached, with
    // its reason.
    return m_readiness.isKnown() ? InstanceChannel::failed(u"no answer from the daemon in time"_s)
                                 : unreachableAnswer();
}

QJsonObject InstanceCommands::statusObject() const
{
    const bool daemonKnown = m_readiness.isKnown();
    // The daemon fields depend on readiness: daemon_error is filled only while unreachable,
    // daemon_version only when ready.
    return {
        { u"state"_s, m_client.vpnState() },
        { u"tunnel_address"_s, m_client.vpnIp() },
        { u"transport"_s, m_client.transport() },
        { u"node"_s, m_client.endpoint() },
        { u"session_start"_s, m_client.connectedSince() },
        { u"attempt"_s, m_client.attempt() },
        { u"error"_s, m_client.errorText() },
        { u"bytes_sent"_s, m_client.up() },
        { u"bytes_received"_s, m_client.down() },
        { u"speed_sent"_s, m_client.upSpeed() },
        { u"speed_received"_s, m_client.downSpeed() },
        { u"signed_in"_s, m_client.authenticated() },
        { u"username"_s, m_client.username() },
        { u"kill_switch"_s, m_client.killSwitchMode() },
        { u"daemon"_s, daemonKnown ? u"ready"_s : u"unreachable"_s },
        { u"daemon_error"_s, daemonKnown ? QString() : m_client.daemonProblem() },
        { u"daemon_version"_s, daemonKnown ? m_readiness.daemonVersion() : QString() },
        { u"update_pending"_s, m_client.updateAvailable() || m_client.updateReady() },
        { u"update_version"_s, m_client.updateVersion() },
    };
}

void InstanceCommands::untilDone(int waitMs, const Answer &answer,
                                 std::function<QJsonObject()> timeoutAnswer,
                                 std::function<bool()> step)
{
    // A step that finishes at once answers synchronously and creates no watcher or timers.
    if (step())
        return;
    // One watcher per waiting request; it goes with its first answer.
    auto *watcher = new QObject(this);
    // The flag is shared by the change slot, the tick and the timeout, so exactly one of them
    // answers even if a signal arrives before deleteLater takes effect.
    auto finished = std::make_shared<bool>(false);
    const auto finish = [watcher, finished] {
        *finished = true;
        watcher->deleteLater();
    };
    const auto again = [step, finished, finish] {
        if (!*finished && step())
            finish();
    };
    // The watcher is the context, so deleting it ends this connection, the tick and the pending
    // timeout together.
    connect(&m_readiness, &DaemonReadiness::changed, watcher, again);
    // Waits that end without any change from the daemon (one that never comes) still end.
    auto *tick = new QTimer(watcher);
    connect(tick, &QTimer::timeout, watcher, again);
    tick->start(recheckMs);
    // The wait counts from the first step; connect waits readyWaitMs + tunnelWaitMs = 135000 ms.
    QTimer::singleShot(waitMs, watcher, [answer, timeoutAnswer, finished, finish] {
        if (*finished)
            return;
        answer(timeoutAnswer());
        finish();
    });
}

void InstanceCommands::connectTunnel(bool wait, const Answer &answer)
{
    auto sent = std::make_shared<bool>(false);
    auto sawActive = std::make_shared<bool>(false);
    auto statusAtSend = std::make_shared<QString>();
    // Copies of the timer keep its start, so hasExpired measures from the arrival of the command.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    const auto tunnelStep = [this, answer, wait, sent, sawActive, statusAtSend, sinceRequest] {
        if (!m_readiness.isKnown()) {
            // Before the connect goes out, the daemon gets a while to become ready (one being
            // started is tried again and again, not after the client's growing pause).
            if (!*sent && !sinceRequest.hasExpired(readyWaitMs)) {
                if (!m_client.reachingDaemon() && m_actions.retryDaemon)
                    m_actions.retryDaemon();
                return false;
            }
            // Reached after 15000 ms without readiness, or when the daemon goes away after the
            // connect was sent.
            answer(unreachableAnswer());
            return true;
        }
        const QString state = m_client.vpnState();
        if (!*sent) {
            if (!m_client.authenticated()) {
                answer(InstanceChannel::failed(u"not signed in"_s));
                return true;
            }
            *sent = true;
            *statusAtSend = m_client.status();
            const bool active = VpnState::isActive(state);
            // A tunnel already active is not asked to connect again.
            if (!active)
                m_actions.connectTunnel();
            if (!wait) {
                // Without waiting, the answer is "connecting" when the connect was just sent, else
                // the active state itself.
                answer(stateAnswer(active ? state : u"connecting"_s));
                return true;
            }
            // An already active tunnel falls through to the checks below in this same step.
            if (!active)
                return false;
        }
        if (state == "connected"_L1) {
            answer(stateAnswer(state));
            return true;
        }
        // "failed" only counts after an active state was seen, so one left from an earlier attempt
        // does not end the wait.
        if (state == "failed"_L1 && *sawActive) {
            const QString reason = m_client.errorText();
            answer(InstanceChannel::failed(reason.isEmpty() ? u"connection failed"_s : reason));
            return true;
        }
        if (VpnState::isActive(state)) {
            *sawActive = true;
            return false;
        }
        if (*sawActive) {
            // Cancelled from the window or the tray while this command waited.
            answer(InstanceChannel::failed(u"disconnected before the tunnel came up"_s));
            return true;
        }
        // The daemon turned the request down before starting anything.
        const QString status = m_client.status();
        if (status != *statusAtSend && status.startsWith("error: "_L1)) {
            // Drops the 7-character "error: " prefix: "error: refused" answers "refused".
            answer(InstanceChannel::failed(status.mid(7)));
            return true;
        }
        return false;
    };
    untilDone(
            readyWaitMs + tunnelWaitMs, answer, [this] { return noAnswerInTime(); }, tunnelStep);
}

void InstanceCommands::disconnectTunnel(const Answer &answer)
{
    auto sent = std::make_shared<bool>(false);
    const auto tunnelStep = [this, answer, sent] {
        if (!m_readiness.isKnown()) {
            // Once the disconnect went out, losing the daemon counts as disconnected.
            if (*sent) {
                // The daemon going away takes the tunnel with it.
                answer(stateAnswer(u"disconnected"_s));
                return true;
            }
            if (!daemonSettled())
                return false;
            answer(unreachableAnswer());
            return true;
        }
        // Covers both a tunnel that was never up and one that has just come down.
        if (!VpnState::isActive(m_client.vpnState())) {
            answer(stateAnswer(m_client.vpnState()));
            return true;
        }
        // The disconnect is sent once; later steps only wait for the state to leave active.
        if (!*sent) {
            *sent = true;
            m_actions.disconnectTunnel();
        }
        return false;
    };
    untilDone(
            readyWaitMs, answer, [this] { return noAnswerInTime(); }, tunnelStep);
}
