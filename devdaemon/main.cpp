// tovivpn-devdaemon: a stand-in for the privileged daemon, for development, the
// end-to-end tests and screenshots. It serves the daemon's pipe contract on loopback
// only and moves no traffic.

#include "app/quitsignals.h"
#include "devdaemon/controlchannel.h"
#include "devdaemon/devdaemon.h"
#include "devdaemon/standardinput.h"
#include "ipc/pipeendpoint.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Flushes after every line so output reaches a reading pipe or test harness at once instead of
// sitting in a buffer, and lines to stdout and stderr come out in the order they were printed.
void print(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", qUtf8Printable(text));
    std::fflush(stream);
}

// "ctl": sends control lines to a running daemon and prints its answers.
int runControlClient(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Sends control lines to a running development daemon."_s);
    parser.addHelpOption();
    // The default pipe is the platform's daemon pipe, so with no options the control path below is
    // derived from that same pipe.
    const QCommandLineOption socketOption(u"socket"_s, u"The daemon's pipe."_s, u"path"_s,
                                          PipeEndpoint::daemonPipeName());
    const QCommandLineOption controlOption(
            u"control"_s, u"The control socket (default: pipe + .control)."_s, u"path"_s);
    parser.addOptions({ socketOption, controlOption });
    parser.addPositionalArgument(u"line"_s, ControlChannel::help(), u"LINE..."_s);
    parser.process(arguments);

    // An explicit --control wins; otherwise the control socket path is derived from the daemon
    // pipe by ControlChannel::defaultPath, the same rule the daemon uses when it starts, so both
    // sides agree without extra flags.
    const QString path = parser.isSet(controlOption)
            ? parser.value(controlOption)
            : ControlChannel::defaultPath(parser.value(socketOption));
    QLocalSocket socket;
    socket.connectToServer(path);
    // Exit code 2 means the daemon could not be reached at all, kept apart from 1, which means a
    // command got no answer or an error answer.
    if (!socket.waitForConnected(2000)) {
        print(stderr, u"cannot reach "_s + path + u": "_s + socket.errorString());
        return 2;
    }
    int exitCode = 0;
    // With no lines on the command line, a single "state" query is sent.
    const QStringList lines = parser.positionalArguments().isEmpty() ? QStringList { u"state"_s }
                                                                     : parser.positionalArguments();
    for (const QString &line : lines) {
        socket.write(line.toUtf8() + '\n');
        QByteArray answer;
        // Collects data until a newline has arrived or 5 seconds pass with nothing to read;
        // whatever has arrived by then is printed, even if it is only part of an answer.
        while (!answer.contains('\n') && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        const QString text = QString::fromUtf8(answer).trimmed();
        print(stdout, text);
        // An empty answer (timeout or closed socket) or one starting with "error" sets exit code
        // 1, but the remaining lines are still sent.
        if (text.isEmpty() || text.startsWith("error"_L1))
            exitCode = 1;
    }
    return exitCode;
}

// Ends the process at once with status 1, before any daemon or event loop exists.
[[noreturn]] void exitWithUsageError(const QString &text)
{
    print(stderr, u"tovivpn-devdaemon: "_s + text);
    std::exit(1);
}

struct ParsedOptions
{
    DevDaemonOptions daemon;
    QString controlPath;
};

// Accepts only whole numbers of zero or more: "-5" parses but is rejected, and "1.5" or "" fail to
// parse; the target is written either way, but the caller exits on failure.
bool parseCount(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 0;
}

ParsedOptions parseOptions(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
            u"Development stand-in for the ToviVPN daemon (loopback only, moves no traffic).\n"
            "Run \"tovivpn-devdaemon ctl --help\" for the control client."_s);
    parser.addHelpOption();
    const QCommandLineOption socket(u"socket"_s, u"Pipe to serve (default: the platform's)."_s,
                                    u"path"_s, PipeEndpoint::daemonPipeName());
    const QCommandLineOption programData(
            u"program-data"_s, u"Program-data folder; the token goes to DIR/ToviVPN/pipe.token."_s,
            u"dir"_s);
    const QCommandLineOption control(u"control"_s, u"Control socket (default: pipe + .control)."_s,
                                     u"path"_s);
    const QCommandLineOption version(u"daemon-version"_s, u"Version reported in \"ready\"."_s,
                                     u"text"_s, QString::fromUtf8(TOVIVPN_DEVDAEMON_VERSION));
    const QCommandLineOption signedIn(u"signed-in"_s, u"Start with an account signed in."_s);
    const QCommandLineOption username(u"username"_s, u"Account name once signed in."_s, u"name"_s,
                                      DevDaemonOptions().username);
    const QCommandLineOption connected(u"connected"_s,
                                       u"Start a tunnel at once (implies --signed-in)."_s);
    const QCommandLineOption killSwitch(u"kill-switch"_s, u"never, on_connect or always."_s,
                                        u"mode"_s, u"never"_s);
    const QCommandLineOption update(u"update-available"_s, u"Announce an update."_s, u"version"_s);
    const QCommandLineOption refuse(u"refuse-handshakes"_s,
                                    u"Refuse the first N valid handshakes."_s, u"n"_s, u"0"_s);
    const QCommandLineOption readyDelay(u"ready-delay"_s, u"Wait before answering \"ready\"."_s,
                                        u"ms"_s, u"0"_s);
    const QCommandLineOption connectDelay(u"connect-delay"_s, u"From connecting to connected."_s,
                                          u"ms"_s, u"1000"_s);
    const QCommandLineOption restartDelay(
            u"restart-delay"_s, u"Time away while an update is applied."_s, u"ms"_s, u"3000"_s);
    const QCommandLineOption updateStep(u"update-step"_s, u"Time per 10 % of an update."_s, u"ms"_s,
                                        u"300"_s);
    const QCommandLineOption verbose(u"verbose"_s, u"Log every line in and out on stderr."_s);
    parser.addOptions({ socket, programData, control, version, signedIn, username, connected,
                        killSwitch, update, refuse, readyDelay, connectDelay, restartDelay,
                        updateStep, verbose });
    parser.process(application);

    ParsedOptions parsed;
    DevDaemonOptions &options = parsed.daemon;
    options.socketPath = parser.value(socket);
    // For example, --program-data /tmp/x puts the token at /tmp/x/ToviVPN/pipe.token.
    options.tokenPath = parser.isSet(programData)
            ? QDir(parser.value(programData)).absoluteFilePath(u"ToviVPN/pipe.token"_s)
            : PipeEndpoint::tokenFilePath();
    options.daemonVersion = parser.value(version);
    options.username = parser.value(username);
    options.startConnected = parser.isSet(connected);
    // Starting connected needs an account, so --connected also turns on signed-in.
    options.signedIn = parser.isSet(signedIn) || options.startConnected;
    options.killSwitchMode = parser.value(killSwitch);
    options.updateVersion = parser.value(update);
    options.verbose = parser.isSet(verbose);
    parsed.controlPath = parser.isSet(control) ? parser.value(control)
                                               : ControlChannel::defaultPath(options.socketPath);

    // Pairs each numeric option with the field it fills so one loop parses and checks them all;
    // the defaults are strings such as "1000" and go through the same check.
    const QList<std::pair<const QCommandLineOption *, int *>> numbers = {
        { &refuse, &options.refuseHandshakes },
        { &readyDelay, &options.readyDelayMs },
        { &connectDelay, &options.tunnel.connectDelayMs },
        { &restartDelay, &options.restartDelayMs },
        { &updateStep, &options.updateStepMs },
    };
    for (const auto &[option, target] : numbers) {
        if (!parseCount(parser.value(*option), target))
            exitWithUsageError(u"--%1 takes a whole number"_s.arg(option->names().first()));
    }
    if (!QStringList { u"never"_s, u"on_connect"_s, u"always"_s }.contains(options.killSwitchMode))
        exitWithUsageError(u"--kill-switch takes never, on_connect or always"_s);
    // Without --program-data the token path comes from PipeEndpoint::tokenFilePath(); if that is
    // empty there is nowhere to write the token.
    if (options.tokenPath.isEmpty())
        exitWithUsageError(u"no program-data folder: pass --program-data"_s);
    return parsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tovivpn-devdaemon"_s);
    QStringList arguments = application.arguments();
    // "ctl" must be the first argument; it is removed so the control client's parser sees only its
    // own options, with the program name still at index 0.
    if (arguments.size() > 1 && arguments.at(1) == "ctl"_L1) {
        arguments.removeAt(1);
        return runControlClient(arguments);
    }

    const ParsedOptions options = parseOptions(application);
    quitOnTerminationSignals(application);

    DevDaemon daemon(options.daemon);
    ControlChannel control(&daemon);
    // Queued, so quit runs once control returns to the event loop, not in the middle of the code
    // that raised finished().
    QObject::connect(&daemon, &DevDaemon::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    QString error;
    // Both must start: if the daemon fails, the control channel is never opened; either reason
    // goes to stderr and the process exits with 1.
    if (!daemon.start(&error) || !control.listen(options.controlPath, &error)) {
        print(stderr, u"tovivpn-devdaemon: "_s + error);
        return 1;
    }
    print(stderr,
          u"devdaemon control: %1 (or type commands here; \"help\" lists them)"_s.arg(
                  options.controlPath));
    // Each line typed on standard input runs as a control command, and its answer goes to stdout,
    // just as a line sent over the control socket would.
    readStandardInputLines(&control, [&control](const QByteArray &line) {
        print(stdout, control.execute(QString::fromUtf8(line)));
    });
    return application.exec();
}
