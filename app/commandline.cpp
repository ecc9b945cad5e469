/*
 * Turns command-line options into one command for the running window program, and turns the reply
 * into output and an exit code. run parses and checks the options into a Parsed.
 * askStartingIfNeeded sends a JSON request over the single-instance channel. When no instance
 * answers, it either asks the daemon directly (status, disconnect, or connect without a display)
 * or starts a minimized window program and retries until that one answers. printAnswer maps the
 * channel outcome and the answer's "result" member to the ExitCode values. statusText, printable,
 * validUnicode and jsonText shape everything printed, so a terminal or a JSON reader gets only
 * valid, visible text.
 */
#include "app/commandline.h"

#include "app/daemoncommand.h"
#include "app/instancechannel.h"
#include "app/singleinstance.h"
#include "desktop/detachedstart.h"
#include "settings/stringtable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace CommandLine {
namespace {

// Timeouts in milliseconds: connectMs bounds each attempt to reach the instance server, and
// answerMs bounds the wait for its reply for every command except a connect that waits for the
// tunnel.
constexpr int connectMs = 1000;
constexpr int answerMs = 30000;
// A cold start of the window program, up to the point where its server listens.
constexpr int instanceStartMs = 20000;
// The pause between attempts to reach a freshly started instance; against instanceStartMs of 20000
// that allows at most about 100 retries.
constexpr int instanceRetryMs = 200;

// Checked in this order by run, so two commands are named in this order in the error: "--quit
// --connect" reports "--connect and --quit cannot be combined".
const QStringList commands = { u"connect"_s, u"disconnect"_s, u"status"_s, u"show"_s, u"quit"_s };

// Written whole, whatever it holds: the texts have been made printable before, and a byte
// that slipped through must not cut off what follows.
void print(FILE *stream, const QString &text)
{
    // Lone surrogates are replaced first, since they have no UTF-8 form; the flush makes the text
    // appear before the process exits or the other stream is written.
    const QByteArray bytes = validUnicode(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Prints the message with control characters escaped, points to --help, and returns exit status 2.
int usageError(const QString &message)
{
    print(stderr,
          u"tovivpn: %1\nTry 'tovivpn --help' for more information.\n"_s.arg(printable(message)));
    return UsageError;
}

// What run hands on once it has checked the options: command is never empty, json is set only with
// status, and noWait only with connect.
struct Parsed
{
    QString command;
    bool json = false;
    bool noWait = false;
};

// Every option except --minimized also appears in isCommand's list; --minimized belongs to a plain
// start of the window program, and startInstance passes it.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
            u"The ToviVPN window and tray icon; with an option, a command for the running "
            "instance.\nWithout options it starts the window, or brings the running one "
            "forward."_s);
    parser.addOptions({
            { u"connect"_s,
              u"Connect with the stored settings and wait until the tunnel is "
              "up or has failed. When the program is not running it is started "
              "minimized, or without a display the daemon is asked directly."_s },
            { u"no-wait"_s, u"With --connect: return as soon as the connection is started."_s },
            { u"disconnect"_s, u"Take the tunnel down."_s },
            { u"status"_s, u"Print the state of the tunnel, the account and the daemon."_s },
            { u"json"_s, u"With --status: print one JSON object instead."_s },
            { u"show"_s, u"Bring the window of the running program forward."_s },
            { u"quit"_s, u"Quit the running program."_s },
            { u"minimized"_s, u"Start without showing the window (at login)."_s },
    });
    parser.addHelpOption();
    parser.addVersionOption();
}

// Appended to the help text; the numbers are the ExitCode values that run returns.
const QString exitStatusText =
        u"\nWithout a running program, --status, --disconnect and --connect (the latter only\n"
        "without a display) talk to the daemon directly.\n"
        "\nExit status:\n"
        "  0  done\n"
        "  1  refused or failed; the reason is printed on standard error\n"
        "  2  usage error\n"
        "  3  no instance is running (--show, --quit)\n"
        "  4  the daemon cannot be reached; the reason is printed\n"_s;

// Example: "--connect --no-wait" gives {"command":"connect","wait":false}, and "--status" gives
// {"command":"status"} with no wait member.
QJsonObject requestFor(const Parsed &parsed)
{
    QJsonObject request { { u"command"_s, parsed.command } };
    if (parsed.command == "connect"_L1)
        request.insert(u"wait"_s, !parsed.noWait);
    return request;
}

bool startInstance()
{
    // Detached and with its output going nowhere, so that a caller reading our output
    // (`$(tovivpn --connect)`) does not wait for the window program to end.
    return startDetachedQuietly(QCoreApplication::applicationFilePath(), { u"--minimized"_s });
}

// Whether a window program started now could open its window.
bool displayAvailable()
{
#ifdef Q_OS_WIN
    return true;
#else
    // Example: QT_QPA_PLATFORM=xcb with only WAYLAND_DISPLAY set returns false; with the variable
    // unset, either display variable is enough.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.startsWith("xcb"_L1))
        return x11;
    if (platform.startsWith("wayland"_L1))
        return wayland;
    // Any other platform (offscreen, vnc, eglfs) needs no display server.
    return x11 || wayland || !platform.isEmpty();
#endif
}

InstanceChannel::Answer askStartingIfNeeded(const QString &serverName, const Parsed &parsed)
{
    const QJsonObject request = requestFor(parsed);
    const bool waitsForTunnel = parsed.command == "connect"_L1 && !parsed.noWait;
    // -1 lets ask wait without limit, because a connect that waits answers only when the tunnel is
    // up or has failed.
    const int waitMs = waitsForTunnel ? -1 : answerMs;
    InstanceChannel::Answer answer = InstanceChannel::ask(serverName, request, connectMs, waitMs,
                                                          SingleInstance::peerIsThisUser);
    // Untrusted, NoAnswer and Answered pass through unchanged; only NoInstance leads on to the
    // daemon or to a new start.
    if (answer.outcome != InstanceChannel::Outcome::NoInstance)
        return answer;
    // With no window program running, the commands that need no window go to the daemon.
    // A connect with a display starts the window program, which records the history.
    const bool direct = parsed.command == "status"_L1 || parsed.command == "disconnect"_L1 ||
            (parsed.command == "connect"_L1 && !displayAvailable());
    // DaemonCommand::run returns a message shaped like the instance's, so it is reported as
    // Answered and printAnswer treats both alike.
    if (direct)
        return { InstanceChannel::Outcome::Answered, DaemonCommand::run(request) };
    // Show and quit need a running instance, so they return NoInstance here; so does a connect
    // whose start could not be launched.
    if (parsed.command != "connect"_L1 || !startInstance())
        return answer;
    const QDeadlineTimer deadline(instanceStartMs);
    // Polls until the new instance's server accepts or the deadline passes; each attempt carries
    // the full request, so the first one that gets through also performs the connect.
    while (answer.outcome == InstanceChannel::Outcome::NoInstance && !deadline.hasExpired()) {
        QThread::msleep(instanceRetryMs);
        answer = InstanceChannel::ask(SingleInstance::serverName(), request, connectMs, waitMs,
                                      SingleInstance::peerIsThisUser);
    }
    return answer;
}

// Decimal units: 1536000 becomes 1536 and then 1.536, printed as "1.5 MB", while 999 stays "999
// B"; past TB the number just grows.
QString formatBytes(double bytes)
{
    const char *units[] = { "B", "kB", "MB", "GB", "TB" };
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    return unit == 0 ? u"%1 B"_s.arg(qint64(bytes))
                     : u"%1 %2"_s.arg(bytes, 0, 'f', 1).arg(QLatin1StringView(units[unit]));
}

// The exit code comes from the channel outcome first and then from the answer's "result": "usage"
// gives 2, "unreachable" gives 4, and anything other than "done" gives 1 with the reason, or
// "failed" when none is given.
int printAnswer(const Parsed &parsed, const InstanceChannel::Answer &answer)
{
    switch (answer.outcome) {
    case InstanceChannel::Outcome::NoInstance:
        print(stderr, u"tovivpn: no instance is running\n"_s);
        return NoInstance;
    // A server owned by another user counts as no instance for the exit status.
    case InstanceChannel::Outcome::Untrusted:
        print(stderr, u"tovivpn: the instance server belongs to another user; ignored\n"_s);
        return NoInstance;
    case InstanceChannel::Outcome::NoAnswer:
        print(stderr, u"tovivpn: the running instance gave no answer\n"_s);
        return Failed;
    case InstanceChannel::Outcome::Answered:
        break;
    }
    const QString result = answer.message.value("result"_L1).toString();
    const QString reason = answer.message.value("reason"_L1).toString();
    if (result == "usage"_L1)
        return usageError(reason);
    if (result == "unreachable"_L1) {
        print(stderr, u"tovivpn: the daemon cannot be reached: %1\n"_s.arg(printable(reason)));
        return DaemonUnreachable;
    }
    if (result != "done"_L1) {
        print(stderr, u"tovivpn: %1\n"_s.arg(reason.isEmpty() ? u"failed"_s : printable(reason)));
        return Failed;
    }
    if (parsed.command == "status"_L1) {
        const QJsonObject status = answer.message.value("status"_L1).toObject();
        print(stdout, parsed.json ? jsonText(status) : statusText(status));
        // A status that was printed still exits with 4 when the daemon member is not "ready", so a
        // script can tell the two cases apart from the code alone.
        return status.value("daemon"_L1).toString() == "ready"_L1 ? Done : DaemonUnreachable;
    }
    // A connect or disconnect answer may carry the resulting tunnel state, which is printed alone
    // on its line.
    if (answer.message.contains("state"_L1))
        print(stdout, printable(answer.message.value("state"_L1).toString()) + u'\n');
    return Done;
}

} // namespace

// Starts at index 1 to skip the program path, and counts only exact matches; an unknown option or
// --minimized leaves the call to the window start.
bool isCommand(const QStringList &arguments)
{
    static const QStringList words = {
        u"--connect"_s,  u"--disconnect"_s, u"--status"_s, u"--show"_s, u"--quit"_s,
        u"--json"_s,     u"--no-wait"_s,    u"--help"_s,   u"-h"_s,     u"-?"_s,
        u"--help-all"_s, u"--version"_s,    u"-v"_s,
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (words.contains(arguments.at(i)))
            return true;
    }
    return false;
}

// Creates its own QCoreApplication, so it can only be called while no other application object
// exists.
int run(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tovivpn"_s);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(TOVIVPN_VERSION));

    QCommandLineParser parser;
    describe(parser);
    // Parse errors, such as an unknown option, go to standard error with status 2 before help or
    // version are looked at.
    if (!parser.parse(application.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s)) {
        print(stdout, parser.helpText() + exitStatusText);
        return Done;
    }
    if (parser.isSet(u"version"_s)) {
        print(stdout, u"tovivpn %1\n"_s.arg(QCoreApplication::applicationVersion()));
        return Done;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"unexpected argument '%1'"_s.arg(parser.positionalArguments().first()));

    Parsed parsed;
    for (const QString &command : commands) {
        if (!parser.isSet(command))
            continue;
        if (!parsed.command.isEmpty())
            return usageError(u"--%1 and --%2 cannot be combined"_s.arg(parsed.command, command));
        parsed.command = command;
    }
    parsed.json = parser.isSet(u"json"_s);
    parsed.noWait = parser.isSet(u"no-wait"_s);
    // The modifiers are checked before the empty command, so "--json" alone reports "--json goes
    // with --status" rather than "no command given".
    if (parsed.json && parsed.command != "status"_L1)
        return usageError(u"--json goes with --status"_s);
    if (parsed.noWait && parsed.command != "connect"_L1)
        return usageError(u"--no-wait goes with --connect"_s);
    if (parsed.command.isEmpty())
        return usageError(u"no command given"_s);

    // The server name is the one the window program listens on; the answer, or its absence,
    // decides the exit code.
    return printAnswer(parsed, askStartingIfNeeded(SingleInstance::serverName(), parsed));
}

// Labels are left-aligned in 16 columns so the values line up, and a line whose value is empty is
// left out.
QString statusText(const QJsonObject &status)
{
    QStringList lines;
    const auto line = [&lines](const char *label, const QString &value) {
        if (!value.isEmpty())
            lines.append(u"%1 %2"_s.arg(QLatin1StringView(label), -16).arg(printable(value)));
    };
    const auto text = [&status](const char *key) {
        return status.value(QLatin1StringView(key)).toString();
    };
    if (text("daemon") != "ready"_L1) {
        // Without the daemon nothing else is known for sure.
        line("Daemon:", u"cannot be reached: %1"_s.arg(text("daemon_error")));
        return lines.join(u'\n') + u'\n';
    }
    // Any state other than "disconnected" counts as up here, "reconnecting" included, so traffic
    // is shown whenever a session start is known.
    const bool tunnelUp = text("state") != "disconnected"_L1;
    line("State:", text("state"));
    if (text("state") == "reconnecting"_L1)
        line("Attempt:", QString::number(status.value("attempt"_L1).toInt()));
    line("Error:", text("error"));
    line("Tunnel address:", text("tunnel_address"));
    line("Transport:", transportName(text("transport")));
    line("Node:", text("node"));
    line("Session start:", text("session_start"));
    if (tunnelUp && !text("session_start").isEmpty()) {
        line("Sent:",
             u"%1 (%2/s)"_s.arg(formatBytes(status.value("bytes_sent"_L1).toDouble()),
                                formatBytes(status.value("speed_sent"_L1).toDouble())));
        line("Received:",
             u"%1 (%2/s)"_s.arg(formatBytes(status.value("bytes_received"_L1).toDouble()),
                                formatBytes(status.value("speed_received"_L1).toDouble())));
    }
    line("Signed in:",
         status.value("signed_in"_L1).toBool()
                 ? (text("username").isEmpty() ? u"yes"_s : u"yes (%1)"_s.arg(text("username")))
                 : u"no"_s);
    line("Kill switch:", text("kill_switch"));
    // Reached only on the ready path, so a daemon version line never appears for an unreachable
    // daemon.
    line("Daemon:", u"ready, version %1"_s.arg(text("daemon_version")));
    if (status.value("update_pending"_L1).toBool())
        line("Update:", u"%1 pending"_s.arg(text("update_version")));
    return lines.join(u'\n') + u'\n';
}

// Gives "tls" and "reality" the English labels from the string table; any other name is returned
// unchanged.
QString transportName(const QString &transport)
{
    const QVariantMap &words = StringTable::english();
    if (transport == "tls"_L1)
        return words.value(u"transportWireguard"_s).toString();
    if (transport == "reality"_L1)
        return words.value(u"transportReality"_s).toString();
    return transport;
}

// Walks UTF-16 units: a high surrogate directly followed by a low one is kept as a pair, and every
// other surrogate becomes U+FFFD, so D800 followed by 'a' gives U+FFFD then 'a'.
QString validUnicode(QStringView text)
{
    QString valid;
    valid.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            valid += unit;
            valid += text[++i];
        } else {
            valid += unit.isSurrogate() ? QChar(QChar::ReplacementCharacter) : unit;
        }
    }
    return valid;
}

// The result is never shorter than the input, since each escaped unit grows to four or six
// characters.
QString printable(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar unit : validUnicode(text)) {
        const char16_t code = unit.unicode();
        // C0 and C1 controls and DEL: what a terminal acts on (escape sequences, line breaks,
        // bells). Line and paragraph separators and the bidirectional controls: what makes
        // one line look like another.
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
        const bool reorders = code == 0x061c || code == 0x200e || code == 0x200f ||
                (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
        if (control)
            shown += u"\\x%1"_s.arg(uint(code), 2, 16, QChar(u'0'));
        else if (reorders)
            shown += u"\\u%1"_s.arg(uint(code), 4, 16, QChar(u'0'));
        else
            shown += unit;
    }
    return shown;
}

namespace {

// Rebuilds strings, array elements, object keys and object values recursively; numbers, booleans
// and null pass through unchanged.
QJsonValue withValidUnicode(const QJsonValue &value)
{
    if (value.isString())
        return validUnicode(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(withValidUnicode(element));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject original = value.toObject();
        for (auto it = original.begin(); it != original.end(); ++it)
            object.insert(validUnicode(it.key()), withValidUnicode(it.value()));
        return object;
    }
    return value;
}

} // namespace

QString jsonText(const QJsonObject &object)
{
    // A lone surrogate would be written as "\ud800", which no strict reader accepts.
    const QJsonObject valid = withValidUnicode(object).toObject();
    // Compact output plus one newline gives exactly one line per object.
    return QString::fromUtf8(QJsonDocument(valid).toJson(QJsonDocument::Compact)) + u'\n';
}

} // namespace CommandLine
