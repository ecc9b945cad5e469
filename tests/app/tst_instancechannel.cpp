// The single-instance channel in process: where its server lives, whom it trusts, what it
// makes of what a caller sends, and how it stays reachable whatever callers do.

#include "app/instancechannel.h"
#include "app/instanceserver.h"
#include "app/singleinstance.h"
#include "settings/privatefile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A served channel that records every request its handler sees and answers "done".
struct Served
{
    // The body runs after every member is built, so the channel is already attached to the server
    // when listen is called.
    explicit Served(const QString &name) { result = server.listen(name); }
    InstanceServer server;
    InstanceServer::ListenResult result = InstanceServer::ListenResult::Failed;
    QList<QJsonObject> requests;
    bool answers = true; // otherwise the replies are held, as for a tunnel still coming up
    // Replies kept unsent while answers is false, so a test can see that a request arrived without
    // the caller getting its answer.
    QList<InstanceChannel::Reply> held;
    // Declared last so it is built after server, requests, answers and held, which its handler
    // uses.
    InstanceChannel channel { server,
                              [this](const QJsonObject &request,
                                     const InstanceChannel::Reply &reply) {
                                  requests.append(request);
                                  if (answers)
                                      reply.send(InstanceChannel::done());
                                  else
                                      held.append(reply);
                              } };
};

// Blocks in another thread, as a separate caller process would, while this one serves.
InstanceChannel::Answer askFromAnotherThread(const QString &name, bool callerTrusts)
{
    // The trust check passed to ask is the caller's view of the server; returning false is what
    // yields the Untrusted outcome in the peer test.
    auto future = std::async(std::launch::async, [name, callerTrusts] {
        return InstanceChannel::ask(name, { { u"command"_s, u"show"_s } }, 1000, 3000,
                                    [callerTrusts](const QLocalSocket &) { return callerTrusts; });
    });
    // Polling with qWait keeps this thread's event loop turning, so the server and channel living
    // here can accept and answer while the other thread blocks. A plain get() would leave them
    // unserved until the ask gave up.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(10);
    return future.get();
}

sockaddr_un addressOf(const QString &name)
{
    // Zero-initialised, and the copy stops one byte short of sun_path, so the path always ends in
    // a NUL byte.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(),
                std::min(size_t(path.size()), sizeof address.sun_path - 1));
    return address;
}

// What a crashed instance leaves: a socket entry no one listens on.
bool leaveStaleEntry(const QString &name)
{
    // bind creates the socket file. Closing without listen or unlink leaves the file with nobody
    // accepting on it. The function reports true only if bind succeeded and the file is there.
    const sockaddr_un address = addressOf(name);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
            ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(descriptor);
    return bound && QFileInfo::exists(name);
}

// The highest descriptor this process has open below 100, where new ones go (one inherited at
// a high number takes no room there), and how many numbers below it are free.
std::pair<int, int> highestOpenDescriptorAndGaps()
{
    // Example: open descriptors 0, 1, 2, 3 and 5 give highest 5 and open 5, so gaps is 5 + 1 - 5 =
    // 1, the free number 4. Entries at 100 or above are skipped.
    int highest = 0;
    int open = 0;
    const QStringList entries = QDir(u"/proc/self/fd"_s).entryList(QDir::System);
    for (const QString &entry : entries) {
        if (entry.toInt() >= 100)
            continue;
        highest = std::max(highest, entry.toInt());
        ++open;
    }
    return { highest, highest + 1 - open };
}

// Connects many times to a server from a process of its own, so that its end of each
// connection costs this process nothing, and holds the connections until released.
class Flooder
{
public:
    // Both pipes are close-on-exec. If either cannot be made, m_pid stays -1, so connected() stays
    // false and release() does nothing.
    Flooder(const QString &name, int count)
    {
        int ready[2] = { -1, -1 };
        int release[2] = { -1, -1 };
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        const sockaddr_un address = addressOf(name);
        // The child makes count connections and keeps every descriptor open, ignoring failed
        // connects. It then writes one byte to ready and blocks on release. When the parent closes
        // its write end, the read returns and _exit ends the child without running the copied
        // process's exit handlers.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            for (int i = 0; i < count; ++i) {
                const int caller = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (caller >= 0)
                    ::connect(caller, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            }
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // Only the parent's ends are kept: ready to read the child's byte, release to end the
        // child by closing it.
        m_ready = ready[0];
        m_release = release[1];
    }
    ~Flooder() { release(); }
    Flooder(const Flooder &) = delete;
    Flooder &operator=(const Flooder &) = delete;

    // Whether every connection has been made.
    bool connected() const
    {
        // A zero timeout makes this a check rather than a wait. The child writes its byte only
        // after its last connect attempt.
        pollfd ready { m_ready, POLLIN, 0 };
        return m_ready >= 0 && ::poll(&ready, 1, 0) == 1;
    }

    // Ends the process, and with it its connections.
    void release()
    {
        // Guarded by m_pid, so a release followed by the destructor does nothing the second time.
        // waitpid reaps the child, so its connections are closed by the time this returns.
        if (m_pid <= 0)
            return;
        ::close(m_release);
        ::close(m_ready);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
    int m_release = -1;
};

// Globals, because qInstallMessageHandler takes a plain function pointer, which only a lambda
// without captures converts to.
QtMessageHandler previousHandler = nullptr;
QByteArray countedTopic;
int counted = 0;

// How many warnings naming `topic` the call logs.
template<typename Call> int warningsAbout(const QByteArray &topic, Call call)
{
    countedTopic = topic;
    counted = 0;
    previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (type == QtWarningMsg && message.toUtf8().contains(countedTopic))
                    ++counted;
                // Every message is passed on, counted or not, so the test log still shows it.
                previousHandler(type, context, message);
            });
    call();
    // The previous handler is restored after the call, and the count is reset at the start of each
    // use.
    qInstallMessageHandler(previousHandler);
    return counted;
}

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void serverNameIsInAFolderOnlyTheUserCanEnter_data();
    void serverNameIsInAFolderOnlyTheUserCanEnter();
    void onlyPeersOfTheSameUserAreHeard_data();
    void onlyPeersOfTheSameUserAreHeard();
    void requestsAreCheckedBeforeTheyAreHandled_data();
    void requestsAreCheckedBeforeTheyAreHandled();
    void aCallerStreamingAfterItsRequestIsNotHeld();
    void knocksSayWhatTheStartWants_data();
    void knocksSayWhatTheStartWants();
    void connectionsBeyondTheCapAreTurnedAway();
    void theServerOutlivesAFullDescriptorTable();
    void listeningReplacesOnlyAnEntryNoOneServes_data();
    void listeningReplacesOnlyAnEntryNoOneServes();
    void closingLeavesASuccessorsEntry();
};

// Each row expects a warning about the runtime folder at most once over two look-ups. A usable
// runtime folder, or none set, expects none. "%1" in expectedFolder is replaced by the user id.
void TestInstanceChannel::serverNameIsInAFolderOnlyTheUserCanEnter_data()
{
    QTest::addColumn<QString>("runtimeDir"); // what XDG_RUNTIME_DIR names, if set
    QTest::addColumn<QString>("squat"); // what stands at the temporary folder's name first
    QTest::addColumn<QString>("expectedFolder");
    QTest::addColumn<int>("warnings"); // about the runtime folder, over two look-ups

    const QString inTemp = u"tmp/tovivpn-%1"_s;
    const QString inCache = u"cache/tovivpn-%1"_s;
    QTest::newRow("runtime folder") << u"run"_s << QString() << u"run"_s << 0;
    QTest::newRow("new private folder") << QString() << QString() << inTemp << 0;
    QTest::newRow("folder open to others") << QString() << u"open"_s << inCache << 0;
    QTest::newRow("link to a folder") << QString() << u"link"_s << inCache << 0;
    QTest::newRow("plain file") << QString() << u"file"_s << inCache << 0;
    QTest::newRow("runtime folder missing") << u"gone"_s << QString() << inTemp << 1;
    QTest::newRow("runtime folder open to others") << u"open-run"_s << QString() << inTemp << 1;
    QTest::newRow("runtime folder a file") << u"file-run"_s << QString() << inTemp << 1;
    QTest::newRow("runtime folder a link") << u"link-run"_s << QString() << inTemp << 1;
    QTest::newRow("runtime folder of another user") << u"other-run"_s << QString() << inTemp << 1;
    QTest::newRow("unusable runtime folder, squatted temporary folder")
            << u"gone"_s << u"open"_s << inCache << 1;
}

void TestInstanceChannel::serverNameIsInAFolderOnlyTheUserCanEnter()
{
    QFETCH(QString, runtimeDir);
    QFETCH(QString, squat);
    QFETCH(QString, expectedFolder);
    QFETCH(int, warnings);
    // Folders share one temporary root: run is made private (0700), open-run readable by others
    // (0755), and link-run is a link to run. "gone" is never created.
    QTemporaryDir root;
    for (const char *folder : { "run", "tmp", "cache", "elsewhere", "open-run" })
        QVERIFY(QDir(root.path()).mkpath(QLatin1StringView(folder)));
    QVERIFY(::chmod(QFile::encodeName(root.filePath(u"run"_s)).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(root.filePath(u"open-run"_s)).constData(), 0755) == 0);
    QVERIFY(QFile::link(root.filePath(u"run"_s), root.filePath(u"link-run"_s)));
    // A folder of another user: one made for nobody where we may, else the root folder.
    if (::getuid() == 0) {
        QVERIFY(QDir(root.path()).mkdir(u"other-run"_s));
        QVERIFY(::chown(QFile::encodeName(root.filePath(u"other-run"_s)).constData(), 65534,
                        65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(root.filePath(u"other-run"_s)).constData(), 0700) == 0);
    } else if (runtimeDir == "other-run"_L1) {
        runtimeDir = u"/"_s;
    }
    // Opening for writing creates file-run as an empty plain file, so the runtime folder named
    // there is not a folder.
    QFile runtimeFile(root.filePath(u"file-run"_s));
    QVERIFY(runtimeFile.open(QIODevice::WriteOnly));
    const QString uid = QString::number(::getuid());
    // For user id 1000 this is root/tmp/tovivpn-1000, the same path the "tmp/tovivpn-%1" rows
    // expect.
    const QString inTemp = root.filePath(u"tmp/tovivpn-"_s + uid);
    if (squat == "open"_L1) {
        QVERIFY(QDir().mkdir(inTemp));
        QVERIFY(::chmod(QFile::encodeName(inTemp).constData(), 0777) == 0);
    } else if (squat == "link"_L1) {
        QVERIFY(QFile::link(root.filePath(u"elsewhere"_s), inTemp));
    } else if (squat == "file"_L1) {
        QFile file(inTemp);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // TMPDIR and XDG_CACHE_HOME point inside the temporary root, so both fallback folders are
    // created there.
    qputenv("TMPDIR", QFile::encodeName(root.filePath(u"tmp"_s)));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(u"cache"_s)));
    if (runtimeDir.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir(root.path()).filePath(runtimeDir)));

    // Both look-ups run inside the counted call, so a warning repeated on each look-up would count
    // 2.
    const int warned = warningsAbout("XDG_RUNTIME_DIR", [] {
        SingleInstance::serverName();
        SingleInstance::serverName();
    });
    QCOMPARE(warned, warnings);
    const QString name = SingleInstance::serverName();
    // The folder holding the name must be the expected one, and the check below must find it
    // private.
    QCOMPARE(QFileInfo(name).absolutePath(),
             root.filePath(QString(expectedFolder).replace(u"%1"_s, uid)));
    QCOMPARE(PrivateFile::privateFolder(QFileInfo(name).absolutePath(), {}),
             PrivateFile::FolderState::Private);
    // The name found must also work: a server can listen there and a trusting caller gets an
    // answer.
    Served served(name);
    QCOMPARE(served.result, InstanceServer::ListenResult::Listening);
    QCOMPARE(askFromAnotherThread(name, true).outcome, InstanceChannel::Outcome::Answered);
    qunsetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
}

// handled is how many requests reached the handler. A server that distrusts its caller hands
// nothing to the handler, and the caller gets no answer.
void TestInstanceChannel::onlyPeersOfTheSameUserAreHeard_data()
{
    QTest::addColumn<bool>("serverTrusts");
    QTest::addColumn<bool>("callerTrusts");
    QTest::addColumn<InstanceChannel::Outcome>("outcome");
    QTest::addColumn<int>("handled");

    QTest::newRow("same user") << true << true << InstanceChannel::Outcome::Answered << 1;
    QTest::newRow("caller of another user")
            << false << true << InstanceChannel::Outcome::NoAnswer << 0;
    // The caller leaves without a word, which the server takes for the plain knock.
    QTest::newRow("server of another user")
            << true << false << InstanceChannel::Outcome::Untrusted << 1;
}

void TestInstanceChannel::onlyPeersOfTheSameUserAreHeard()
{
    QFETCH(bool, serverTrusts);
    QFETCH(bool, callerTrusts);
    QFETCH(InstanceChannel::Outcome, outcome);
    QFETCH(int, handled);
    QTemporaryDir root;
    Served served(root.filePath(u"single"_s));
    // setPlatform replaces the server's peer check with a fixed verdict for this row.
    served.channel.setPlatform({ [serverTrusts](const QLocalSocket &) {
        return serverTrusts;
    } });

    QCOMPARE(askFromAnotherThread(root.filePath(u"single"_s), callerTrusts).outcome, outcome);
    // A short wait, so a request the server handles after the caller has returned is still
    // counted.
    QTest::qWait(50);
    QCOMPARE(served.requests.size(), handled);
    // The real check accepts this very process, which runs as the user.
    Served real(root.filePath(u"real"_s));
    QCOMPARE(askFromAnotherThread(root.filePath(u"real"_s), true).outcome,
             InstanceChannel::Outcome::Answered);
}

void TestInstanceChannel::requestsAreCheckedBeforeTheyAreHandled_data()
{
    // Rows with hangUp expect no reply. An unterminated "show" or nothing at all is handled as a
    // show, while other unterminated text is dropped. A line longer than maxRequestBytes with no
    // newline gets a usage answer.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hangUp"); // the caller leaves right after writing
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("handled"); // the command the handler saw, if any

    QTest::newRow("request") << "{\"command\":\"status\"}\n"_ba << false << u"done"_s
                             << u"status"_s;
    QTest::newRow("plain show line") << "show\n"_ba << false << u"done"_s << u"show"_s;
    QTest::newRow("not JSON") << "hello\n"_ba << false << u"usage"_s << QString();
    QTest::newRow("not an object") << "[\"show\"]\n"_ba << false << u"usage"_s << QString();
    QTest::newRow("command not a string")
            << "{\"command\":5}\n"_ba << false << u"usage"_s << QString();
    QTest::newRow("endless line") << QByteArray(InstanceChannel::maxRequestBytes + 10, 'x') << false
                                  << u"usage"_s << QString();
    QTest::newRow("caller leaves mid-line")
            << "{\"command\":\"quit\""_ba << true << QString() << QString();
    QTest::newRow("caller leaves after a word") << "hello"_ba << true << QString() << QString();
    QTest::newRow("knock") << "show"_ba << true << QString() << u"show"_s;
    QTest::newRow("bare connection") << QByteArray() << true << QString() << u"show"_s;
}

void TestInstanceChannel::requestsAreCheckedBeforeTheyAreHandled()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hangUp);
    QFETCH(QString, result);
    QFETCH(QString, handled);
    QTemporaryDir root;
    Served served(root.filePath(u"single"_s));

    QSignalSpy taken(&served.server, &InstanceServer::newConnection);
    QLocalSocket caller;
    caller.connectToServer(root.filePath(u"single"_s));
    QVERIFY(caller.waitForConnected(1000));
    caller.write(bytes);
    caller.flush();
    // The server must first accept the connection, then close it, before the handler's requests
    // are counted.
    if (hangUp) {
        caller.disconnectFromServer();
        QTRY_COMPARE(taken.size(), 1);
        QTRY_COMPARE(served.server.openConnections(), 0);
    } else {
        // Otherwise exactly one reply line is read, and the server then ends the connection.
        QTRY_VERIFY(caller.canReadLine());
        const QJsonObject answer = QJsonDocument::fromJson(caller.readLine()).object();
        QCOMPARE(answer.value("result"_L1).toString(), result);
        QTRY_COMPARE(caller.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(served.requests.size(), handled.isEmpty() ? 0 : 1);
    if (!handled.isEmpty())
        QCOMPARE(served.requests.constFirst().value("command"_L1).toString(), handled);
}

void TestInstanceChannel::aCallerStreamingAfterItsRequestIsNotHeld()
{
    QTemporaryDir root;
    Served served(root.filePath(u"single"_s));
    // Held replies keep the connection open after the request, as while a tunnel comes up.
    served.answers = false;
    QLocalSocket caller;
    caller.connectToServer(root.filePath(u"single"_s));
    QVERIFY(caller.waitForConnected(1000));
    // Written past the caller's own buffer, straight to the connection.
    const int descriptor = int(caller.socketDescriptor());
    const QByteArray request = "{\"command\":\"connect\"}\n";
    QCOMPARE(::send(descriptor, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
             ssize_t(request.size()));
    QTRY_COMPARE(served.requests.size(), 1);

    // The caller goes on writing until the server has had many turns without taking more.
    constexpr qint64 streamed = 64 << 20;
    const QByteArray junk(64 << 10, 'x');
    qint64 sent = 0;
    for (int stalls = 0; sent < streamed && stalls < 50;) {
        const ssize_t taken = ::send(descriptor, junk.constData(), size_t(junk.size()),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
        if (taken > 0) {
            sent += taken;
            stalls = 0;
        } else {
            ++stalls;
            QTest::qWait(10);
        }
    }
    // Stopping short of 64 MiB shows the server stopped reading. At most maxRequestBytes + 1 bytes
    // wait in its one socket, which it holds as a child object.
    QVERIFY2(sent < streamed, "the server read everything the caller streamed");
    const QList<QLocalSocket *> sockets = served.server.findChildren<QLocalSocket *>();
    QCOMPARE(sockets.size(), 1);
    QVERIFY(sockets.constFirst()->bytesAvailable() <= InstanceChannel::maxRequestBytes + 1);
    QCOMPARE(served.requests.size(), 1);
}

void TestInstanceChannel::knocksSayWhatTheStartWants_data()
{
    QTest::addColumn<SingleInstance::Knock>("knock");
    QTest::addColumn<QString>("command");
    // A plain start must knock with "show" and a start that shows nothing with "ping".
    QTest::newRow("a plain start") << SingleInstance::Knock::Show << u"show"_s;
    QTest::newRow("a start that shows nothing") << SingleInstance::Knock::Quiet << u"ping"_s;
}

void TestInstanceChannel::knocksSayWhatTheStartWants()
{
    QFETCH(SingleInstance::Knock, knock);
    QFETCH(QString, command);
    QTemporaryDir runtime;
    // A fresh runtime folder makes serverName resolve inside it, so the first knock finds no
    // instance and returns false.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto knockFromAnotherThread = [knock] {
        auto future = std::async(std::launch::async,
                                 [knock] { return SingleInstance::knockOnRunningInstance(knock); });
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        return future.get();
    };
    QVERIFY(!knockFromAnotherThread());

    // An instance that never answers, as one busy for seconds: the knock does not wait.
    Served served(SingleInstance::serverName());
    served.answers = false;
    // The knock returns true although the reply is held, and the held list shows the caller never
    // waited for it.
    QVERIFY(knockFromAnotherThread());
    QTRY_COMPARE(served.requests.size(), 1);
    QCOMPARE(served.requests.constFirst().value("command"_L1).toString(), command);
    // The start had left before any answer was given.
    QCOMPARE(served.held.size(), 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestInstanceChannel::connectionsBeyondTheCapAreTurnedAway()
{
    QTemporaryDir root;
    const QString name = root.filePath(u"single"_s);
    Served served(name);
    std::vector<std::unique_ptr<QLocalSocket>> callers;
    // Every connect succeeds at the socket level; the server drops those beyond its cap
    // afterwards. With a cap of 8, say, 24 connect, 16 end up unconnected and 8 stay open.
    for (int i = 0; i < 3 * InstanceServer::maxConnections; ++i) {
        callers.push_back(std::make_unique<QLocalSocket>());
        callers.back()->connectToServer(name);
        QVERIFY(callers.back()->waitForConnected(1000));
    }
    const auto turnedAway = [&callers] {
        return std::count_if(callers.begin(), callers.end(), [](const auto &caller) {
            return caller->state() == QLocalSocket::UnconnectedState;
        });
    };
    QTRY_COMPARE(turnedAway(), 2 * InstanceServer::maxConnections);
    QCOMPARE(served.server.openConnections(), InstanceServer::maxConnections);

    // Once the silent callers leave, the next one is heard.
    callers.clear();
    QTRY_COMPARE(served.server.openConnections(), 0);
    // Silent callers that leave count as bare connections, which the handler sees as show
    // requests, so the list is cleared first.
    served.requests.clear();
    QCOMPARE(askFromAnotherThread(name, true).outcome, InstanceChannel::Outcome::Answered);
}

void TestInstanceChannel::theServerOutlivesAFullDescriptorTable()
{
    QTemporaryDir root;
    const QString name = root.filePath(u"single"_s);
    Served served(name);
    QCOMPARE(served.result, InstanceServer::ListenResult::Listening);

    // Only the gaps between open descriptors are left: fewer than the cap, far fewer than
    // the flood.
    Flooder flooder(name, 100);
    const auto [highest, gaps] = highestOpenDescriptorAndGaps();
    QVERIFY2(gaps < InstanceServer::maxConnections, qPrintable(QString::number(gaps)));
    // The soft limit becomes highest + 1, so new descriptors fit only in the gaps below it. With
    // highest 20 and 3 gaps the limit is 21 and at most 3 accepts can succeed during the flood.
    rlimit original {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(highest + 1);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    // The flood's result, the later ask and the second listen are kept in variables and compared
    // only once the original limit is back.
    const bool flooded = QTest::qWaitFor([&flooder] { return flooder.connected(); }, 10000);
    QVERIFY(served.server.isListening());
    QVERIFY(served.server.openConnections() <= InstanceServer::maxConnections);

    flooder.release();
    QTRY_COMPARE(served.server.openConnections(), 0);
    const InstanceChannel::Outcome afterFlood = askFromAnotherThread(name, true).outcome;
    InstanceServer secondStart;
    // A second server on the same name must still find the first one serving, under the lowered
    // limit.
    const InstanceServer::ListenResult secondListen = secondStart.listen(name);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &original) == 0);

    QVERIFY(flooded);
    QCOMPARE(afterFlood, InstanceChannel::Outcome::Answered);
    QCOMPARE(secondListen, InstanceServer::ListenResult::TakenByAnother);
}

void TestInstanceChannel::listeningReplacesOnlyAnEntryNoOneServes_data()
{
    QTest::addColumn<QString>("entry"); // what stands at the name before listening
    QTest::addColumn<InstanceServer::ListenResult>("result");

    // A crashed instance's entry and a plain file are both replaced; only a live instance keeps
    // the name.
    QTest::newRow("nothing") << QString() << InstanceServer::ListenResult::Listening;
    QTest::newRow("entry of a crashed instance")
            << u"stale"_s << InstanceServer::ListenResult::Listening;
    QTest::newRow("plain file") << u"file"_s << InstanceServer::ListenResult::Listening;
    QTest::newRow("live instance") << u"live"_s << InstanceServer::ListenResult::TakenByAnother;
}

void TestInstanceChannel::listeningReplacesOnlyAnEntryNoOneServes()
{
    QFETCH(QString, entry);
    QFETCH(InstanceServer::ListenResult, result);
    QTemporaryDir root;
    const QString name = root.filePath(u"single"_s);
    std::unique_ptr<Served> live;
    if (entry == "stale"_L1) {
        QVERIFY(leaveStaleEntry(name));
    } else if (entry == "file"_L1) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (entry == "live"_L1) {
        live = std::make_unique<Served>(name);
    }

    InstanceServer server;
    QCOMPARE(server.listen(name), result);
    // Whoever listens now is the one a caller reaches.
    QCOMPARE(askFromAnotherThread(name, true).outcome,
             live ? InstanceChannel::Outcome::Answered : InstanceChannel::Outcome::NoAnswer);
    // The live one heard the new server's quiet look, which shows nothing, and the caller.
    if (live) {
        QStringList heard;
        for (const QJsonObject &request : live->requests)
            heard += request.value("command"_L1).toString();
        QCOMPARE(heard, QStringList({ u"ping"_s, u"show"_s }));
    }
}

void TestInstanceChannel::closingLeavesASuccessorsEntry()
{
    QTemporaryDir root;
    const QString name = root.filePath(u"single"_s);
    // The earlier server listens, its entry is removed, and a later one listens on the same path.
    // Destroying the earlier one must leave the later entry usable.
    auto earlier = std::make_unique<InstanceServer>();
    QCOMPARE(earlier->listen(name), InstanceServer::ListenResult::Listening);
    // The entry goes (a cleaner, an older build's start) and a later instance takes the name.
    QVERIFY(QFile::remove(name));
    Served later(name);
    QCOMPARE(later.result, InstanceServer::ListenResult::Listening);
    earlier.reset();
    QCOMPARE(askFromAnotherThread(name, true).outcome, InstanceChannel::Outcome::Answered);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
