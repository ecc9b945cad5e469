// What a hostile daemon can send: every message type with hostile member values (64-bit
// extremes, huge and fractional numbers, huge strings, invalid UTF-8, wrong types,
// deep nesting), cut into arbitrary reads and interleaved with the user's commands and
// the passing of time. The client is connected to a local server, as to the daemon,
// and wired to a real statistics store in the sandbox as start-up wires it; queued work
// runs between reads.
//
// An input that starts with '{' or '!' is text: one daemon line per line, a second apart,
// and lines "!command" for what the user does (login_start, login_cancel, get_diag,
// logout, status, connect, install_update, drop, wait MS) or "!repeat N" to send the next
// line N times; "@@N@@" in a line stands for N letters, so a reproducer of a huge member
// stays small, and "@SANDBOX@" for the folder the target runs in (which holds a FIFO,
// "fifo", and a private file, "home/.ssh/id_rsa"). The reproducers in the corpus are written that
// way. Any other input drives the generator.
#include "fuzzsupport.h"

#include "app/startup.h"
#include "ipc/jsonfields.h"
#include "ipc/pipeclient.h"
#include "stats/statsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A local start in the middle of a week, so the store's seven-day window is full.
const qint64 startOfTime = QDateTime(QDate(2026, 6, 17), QTime(10, 0)).toMSecsSinceEpoch();

// A file the user keeps on the desktop: no daemon message may remove it (a copy the user
// asked for may replace it).
QString keptDesktopFile()
{
    return FuzzSupport::sandbox() + u"/home/Desktop/thesis.docx"_s;
}

// Places what a hostile daemon would name, and the user's file on the desktop.
void prepareFiles()
{
    const QString root = FuzzSupport::sandbox();
    static const bool placed = [&root] {
        QDir(root).mkpath(u"home/.ssh"_s);
        QFile key(root + u"/home/.ssh/id_rsa"_s);
        if (key.open(QIODevice::WriteOnly))
            key.write("private key\n");
        QFile kept(keptDesktopFile());
        if (kept.open(QIODevice::WriteOnly))
            kept.write("the user's own work\n");
        return mkfifo(QFile::encodeName(root + u"/fifo"_s).constData(), 0600) == 0;
    }();
    Q_UNUSED(placed);
}

// Only a copy the user asked for may change the desktop, and nothing may remove the file.
// What a requested copy added is removed for the next input.
void checkDesktop(bool diagRequested)
{
    if (!QFile::exists(keptDesktopFile())) {
        std::fprintf(stderr, "a daemon message removed a file from the desktop\n");
        std::abort();
    }
    QDir desktop(FuzzSupport::sandbox() + u"/home/Desktop"_s);
    const QStringList files = desktop.entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (files.size() == 1)
        return;
    if (!diagRequested) {
        std::fprintf(stderr, "an unrequested message wrote to the desktop: %s\n",
                     qPrintable(files.join(u", "_s)));
        std::abort();
    }
    for (const QString &name : files) {
        if (name != QFileInfo(keptDesktopFile()).fileName())
            desktop.remove(name);
    }
}

// The daemon's end of the pipe: accepts the client and reads whatever it writes.
class FakeDaemonEnd
{
public:
    FakeDaemonEnd()
    {
        const QString root = FuzzSupport::sandbox();
        m_path = root + u"/runtime/daemon.sock"_s;
        QLocalServer::removeServer(m_path);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(m_path)) {
            std::fprintf(stderr, "cannot listen at %s\n", qPrintable(m_path));
            std::abort();
        }
        QFile token(root + u"/programdata/ToviVPN/pipe.token"_s);
        if (token.open(QIODevice::WriteOnly | QIODevice::Truncate))
            token.write("fuzz-token\n");
    }

    QString path() const { return m_path; }

    // Waits (briefly) for the client's connection and takes it.
    void accept()
    {
        for (int i = 0; i < 200 && !m_server.hasPendingConnections(); ++i)
            m_server.waitForNewConnection(5);
        m_peer = m_server.nextPendingConnection();
        if (m_peer)
            QObject::connect(m_peer, &QLocalSocket::readyRead, m_peer,
                             [peer = m_peer] { peer->readAll(); });
    }

    void drop()
    {
        if (m_peer)
            m_peer->abort();
    }

    void release()
    {
        while (QLocalSocket *extra = m_server.nextPendingConnection())
            delete extra;
        delete m_peer;
        m_peer = nullptr;
    }

private:
    QLocalServer m_server;
    QString m_path;
    QPointer<QLocalSocket> m_peer;
};

// The time both the client and the store read; every input starts at the same moment.
qint64 now = startOfTime;

// Rows the store's connection has changed so far, committed or not.
qint64 changesSoFar(const StatsStore &store)
{
    static QSqlQuery *const query = [&store] {
        auto *prepared = new QSqlQuery(QSqlDatabase::database(store.connectionName()));
        prepared->prepare(u"SELECT total_changes()"_s);
        return prepared;
    }();
    const qint64 changes = query->exec() && query->next() ? query->value(0).toLongLong() : -1;
    query->finish();
    return changes;
}

// What the store's figures were last read back from: reading them again costs more than
// most inputs, so it is done only when the rows moved since, or for the checks at the end
// of a step, the clock.
struct ReadBack
{
    qint64 changes = -1;
    qint64 clock = 0;
};
ReadBack lastReadBack;

void readBack(StatsStore &store, bool followClock)
{
    if (changesSoFar(store) == lastReadBack.changes && (!followClock || now == lastReadBack.clock))
        return;
    store.refresh();
    lastReadBack = { changesSoFar(store), now };
}

// The statistics store lives as long as the process: opening a new file costs more than
// the rest of an input. Each input starts with the store between sessions and its
// tables empty, as a fresh store on a fresh file would be.
StatsStore &emptiedStore()
{
    static StatsStore *store = [] {
        StatsStore::Platform platform;
        platform.clock = [] {
            return QDateTime::fromMSecsSinceEpoch(now);
        };
        return new StatsStore(FuzzSupport::sandbox() + u"/data/stats.db"_s, std::move(platform));
    }();
    static qint64 changesWhenEmptied = -1;
    now = startOfTime;
    store->onVpnState(u"disconnected"_s, QString(), QString());
    if (changesSoFar(*store) != changesWhenEmptied) {
        QSqlQuery wipe(QSqlDatabase::database(store->connectionName()));
        for (const QString &statement :
             { u"DELETE FROM days"_s, u"DELETE FROM sessions"_s, u"DELETE FROM tunnel_counters"_s,
               u"DELETE FROM sqlite_sequence"_s })
            wipe.exec(statement);
        changesWhenEmptied = changesSoFar(*store);
    }
    readBack(*store, false);
    return *store;
}

// One program's worth of backend objects, wired as start-up wires them.
class Harness
{
public:
    explicit Harness(FakeDaemonEnd &daemon)
        : m_daemon(daemon)
        , m_store(emptiedStore())
    {
        PipeClient::Platform platform = PipeClient::systemPlatform();
        platform.now = [] {
            return now;
        };
        platform.pipeName = daemon.path();
        m_client.setPlatform(platform);
        // The connections end with the client; the store stays for the next input.
        feedStatistics(m_client, m_store);
        QObject::connect(&m_client, &PipeClient::browserOpened, &m_client,
                         [this](const QString &address, const QString &expiry) {
                             ++m_browserStarts;
                             checkText("login address", address, 8192);
                             checkText("expiry", expiry);
                         });
        QObject::connect(&m_client, &PipeClient::diagReady, &m_client, [this] { ++m_diagCopies; });
        QObject::connect(&m_client, &PipeClient::loginFailed, &m_client,
                         [](const QString &error) { checkText("sign-in error", error); });
        QObject::connect(&m_client, &PipeClient::versionReceived, &m_client,
                         [](const QString &version) { checkText("version", version); });
        m_client.connectToPipe();
        m_daemon.accept();
        FuzzSupport::processEvents();
    }

    ~Harness()
    {
        FuzzSupport::processEvents();
        m_daemon.release();
    }

    void receive(const QByteArray &bytes)
    {
        m_client.receiveBytes(bytes);
        checkInvariants();
    }

    void advanceClock(qint64 ms) { now += ms; }

    bool command(const QByteArray &name)
    {
        m_diagRequests += name == "get_diag";
        m_loginStarts += name == "login_start";
        if (name == "login_start")
            m_client.sendLoginStart();
        else if (name == "login_cancel")
            m_client.sendLoginCancel();
        else if (name == "get_diag")
            m_client.sendGetDiag();
        else if (name == "logout")
            m_client.sendLogout();
        else if (name == "status")
            m_client.sendStatusQuery();
        else if (name == "connect")
            m_client.sendConnect(true, true, u"reality"_s);
        else if (name == "install_update")
            m_client.sendInstallUpdate();
        else if (name == "drop")
            m_daemon.drop();
        else
            return false;
        FuzzSupport::processEvents();
        return true;
    }

    bool diagRequested() const { return m_diagRequests > 0; }

    // Lets the event loop take every slice of the lines received so far.
    void settle()
    {
        // Two idle turns in a row: what the sockets had to deliver has been delivered.
        for (int turn = 0, idle = 0; turn < 64 && idle < 2; ++turn)
            idle = FuzzSupport::processEvents() ? 0 : idle + 1;
        readBack(m_store, true);
        checkInvariants();
    }

private:
    // Texts the daemon sends for display are cut before they reach a property or signal.
    static void checkText(const char *what, const QString &text,
                          qsizetype limit = JsonField::maxDisplayLength)
    {
        if (text.size() > limit) {
            std::fprintf(stderr, "%s of %lld characters\n", what, qlonglong(text.size()));
            std::abort();
        }
    }

    void checkInvariants() const
    {
        checkText("user name", m_client.username());
        checkText("address", m_client.vpnIp());
        checkText("transport", m_client.transport());
        checkText("endpoint", m_client.endpoint());
        checkText("error", m_client.errorText());
        checkText("state", m_client.vpnState());
        checkText("kill switch mode", m_client.killSwitchMode());
        checkText("update version", m_client.updateVersion());
        checkText("session start", m_client.connectedSince());
        checkText("status", m_client.status(), JsonField::maxDisplayLength + 100);
        // One browser per sign-in this client began, one copy per request.
        if (m_browserStarts > m_loginStarts || m_diagCopies > m_diagRequests) {
            std::fprintf(stderr, "%d browser starts for %d sign-ins, %d copies for %d requests\n",
                         m_browserStarts, m_loginStarts, m_diagCopies, m_diagRequests);
            std::abort();
        }
        const double speeds[] = { m_client.upSpeed(), m_client.downSpeed() };
        for (double speed : speeds) {
            if (!std::isfinite(speed) || speed < 0) {
                std::fprintf(stderr, "speed out of range: %g\n", speed);
                std::abort();
            }
        }
        if (m_store.weekUp() < 0 || m_store.weekDown() < 0 || m_store.protectedSecondsWeek() < 0 ||
            m_store.avgPingMs() < -1 || !(m_store.avgDownSpeed() >= 0)) {
            std::fprintf(stderr, "weekly figures out of range\n");
            std::abort();
        }
    }

    FakeDaemonEnd &m_daemon;
    int m_diagRequests = 0;
    int m_loginStarts = 0;
    int m_browserStarts = 0;
    int m_diagCopies = 0;
    StatsStore &m_store;
    PipeClient m_client;
};

// --- The generator ------------------------------------------------------------------

const char *const messageTypes[] = {
    "ready",        "pong",     "browser_opened", "login_complete",   "login_failed",
    "logged_out",   "status",   "diag_ready",     "update_available", "update_progress",
    "update_ready", "updating", "error"
};

const char *const memberNames[] = {
    "type",      "version",        "login_url",       "expires_at",
    "error",     "status",         "authenticated",   "username",
    "ip",        "transport",      "endpoint",        "attempt",
    "up",        "down",           "connected_since", "kill_switch_mode",
    "diag_path", "update_version", "update_progress",
};

// Members each type reads, so a generated message is mostly well formed.
const char *const *membersOf(const QByteArray &type, size_t *count)
{
    static const char *const ready[] = { "version" };
    static const char *const browser[] = { "login_url", "expires_at" };
    static const char *const error[] = { "error" };
    static const char *const status[] = { "status",  "authenticated",   "username",
                                          "ip",      "transport",       "endpoint",
                                          "attempt", "error",           "up",
                                          "down",    "connected_since", "kill_switch_mode" };
    static const char *const diag[] = { "diag_path" };
    static const char *const update[] = { "update_version" };
    static const char *const progress[] = { "update_progress" };
    const auto take = [count](const auto &members) {
        *count = std::size(members);
        return members;
    };
    if (type == "ready" || type == "pong")
        return take(ready);
    if (type == "browser_opened")
        return take(browser);
    if (type == "login_failed" || type == "error")
        return take(error);
    if (type == "status")
        return take(status);
    if (type == "diag_ready")
        return take(diag);
    if (type == "update_available")
        return take(update);
    if (type == "update_progress")
        return take(progress);
    *count = 0;
    return nullptr;
}

const char *const words[] = {
    "\"connected\"",
    "\"connecting\"",
    "\"reconnecting\"",
    "\"disconnected\"",
    "\"failed\"",
    "\"paused\"",
    "\"never\"",
    "\"on_connect\"",
    "\"always\"",
    "\"tls\"",
    "\"reality\"",
    "\"2026-06-17T09:00:00Z\"",
    "\"2026-06-17T09:00:01Z\"",
    "\"\"",
    "\"127.0.0.1:443\"",
    "\"10.8.0.2\"",
    "\"update download failed\"",
    "\"update \"",
    "\"http://127.0.0.1:1/\"",
    "\"diag.zip\"",
    "\"/nonexistent/diag.zip\"",
    "\"../../x\"",
    "\"C:\\\\x\\\\diag.zip\"",
    "\"alice\"",
    "\"1.2.3\"",
};

const char *const numbers[] = {
    "0",
    "1",
    "-1",
    "-5",
    "100",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "9223372036854775807",
    "-9223372036854775808",
    "9223372036854775808",
    "-9223372036854775809",
    "18446744073709551616",
    "9.22337e+18",
    "9.2e18",
    "-9.2e18",
    "1e308",
    "-1e308",
    "1e309",
    "-1e309",
    "4.9e-324",
    "-0",
    "-0.0",
    "0.5",
    "1.5e3",
    "123456789012345678901234567890",
    "1E2",
    "9007199254740993",
};

const char *const otherTypes[] = {
    "true", "false", "null", "[]", "{}", "[1,\"a\",null]", "{\"a\":{\"b\":[]}}"
};

const char *const oddStrings[] = {
    "\"\xff\xfe\"",     "\"\xc3\"",     "\"\xc3(\"",
    "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "\"\xf4\x90\x80\x80\"",
    "\"\\u0000\"",      "\"\\ud800\"",  "\"\\udc00\\ud800\"",
    "\"a\\u0000b\"",    "\"\\\"\"",     "\"\xe2\x80\xae\"",
    "\"\xef\xbb\xbf\"", "\"\\uZZZZ\"",
};

// A JSON string of fuzz bytes: quotes, backslashes and line feeds escaped, all other
// bytes (invalid UTF-8 too) passed through raw.
QByteArray rawString(const QByteArray &bytes)
{
    QByteArray text = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\')
            text += '\\';
        if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text + '"';
}

// Only an input that starts with these two bytes may hold a string of megabytes, and one
// at most: they cost milliseconds, and kept to inputs that mutations seldom make they do
// not slow down the fuzzing of everything else.
constexpr uint8_t hugeStringInput[] = { 0xB7, 0x7B };
bool hugeStringAllowed = false;

QByteArray hugeString(ByteReader &input)
{
    hugeStringAllowed = false;
    static const qsizetype lengths[] = { 300, 4096, 65536, 1 << 20, 4 * 1024 * 1024 - 64 };
    const qsizetype length = lengths[input.pick(std::size(lengths))];
    const char fill = char("aZ\xd0\xe2 "[input.pick(5)]);
    QByteArray text(length + 2, fill);
    text[0] = '"';
    text[length + 1] = '"';
    // A multi-byte filler may end cut in half: invalid UTF-8 at the end, as a peer can send.
    return text;
}

QByteArray nested(ByteReader &input)
{
    static const int depths[] = { 5, 100, 1023, 1025, 5000 };
    const int depth = depths[input.pick(std::size(depths))];
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QByteArray value(ByteReader &input)
{
    switch (input.pick(12)) {
    case 0:
    case 1:
        return words[input.pick(std::size(words))];
    case 2:
    case 3:
        return numbers[input.pick(std::size(numbers))];
    case 4:
        return QByteArray::number(qint64(input.quad()));
    case 5: {
        double number;
        const uint64_t bits = input.quad();
        std::memcpy(&number, &bits, sizeof number);
        return std::isfinite(number) ? QByteArray::number(number, 'g', 17) : QByteArray("1e999");
    }
    case 6:
        return otherTypes[input.pick(std::size(otherTypes))];
    case 7:
        return oddStrings[input.pick(std::size(oddStrings))];
    case 8:
        return rawString(input.bytes(24));
    case 9:
        return hugeStringAllowed && input.rarely(4) ? hugeString(input) : rawString(input.bytes(4));
    case 10:
        return input.rarely(16) ? nested(input) : QByteArray("[[1]]");
    default:
        return QByteArray::number(int(input.word()) - 1000);
    }
}

QByteArray message(ByteReader &input)
{
    const size_t typeChoice = input.pick(std::size(messageTypes) + 2);
    QByteArray type = typeChoice < std::size(messageTypes) ? QByteArray(messageTypes[typeChoice])
                                                           : input.bytes(8);
    size_t ownCount = 0;
    const char *const *own = membersOf(type, &ownCount);

    QByteArray text = "{";
    const bool typeFirst = input.pick(4) != 0;
    if (typeFirst)
        text += "\"type\":" + rawString(type);
    const size_t members = input.pick(ownCount + 3);
    for (size_t i = 0; i < members; ++i) {
        if (text.size() > 1)
            text += ',';
        QByteArray name;
        const size_t nameChoice = input.pick(8);
        if (nameChoice < 6 && ownCount > 0)
            name = own[input.pick(ownCount)];
        else if (nameChoice < 7)
            name = memberNames[input.pick(std::size(memberNames))];
        else
            name = input.bytes(6);
        text += rawString(name) + ':' + value(input);
    }
    if (!typeFirst)
        text += QByteArray(text.size() > 1 ? "," : "") + "\"type\":" + rawString(type);
    text += '}';
    // Now and then a broken line: cut short, or with junk after the object.
    switch (input.pick(16)) {
    case 0:
        text.truncate(qsizetype(input.pick(size_t(text.size()))));
        break;
    case 1:
        text += "}]";
        break;
    default:
        break;
    }
    return text + (input.pick(8) == 0 ? "\r\n" : "\n");
}

// Hands bytes to the client in one, two or three reads.
void deliver(Harness &harness, ByteReader &input, const QByteArray &bytes)
{
    qsizetype from = 0;
    for (size_t cuts = input.pick(3); cuts > 0 && from < bytes.size(); --cuts) {
        const qsizetype length = qsizetype(input.pick(size_t(bytes.size() - from) + 1));
        harness.receive(bytes.mid(from, length));
        from += length;
    }
    if (from < bytes.size())
        harness.receive(bytes.mid(from));
}

void generate(Harness &harness, ByteReader &input)
{
    static const char *const commands[] = { "login_start",    "login_cancel", "get_diag",
                                            "logout",         "status",       "connect",
                                            "install_update", "drop" };
    static const qint64 steps[] = { 0, 150, 201, 1000, 1500, 60000, 3600000, 86400000, -1000 };
    while (!input.atEnd()) {
        switch (input.pick(16)) {
        case 0:
            deliver(harness, input, input.bytes(48));
            break;
        case 1:
        case 2:
            harness.command(commands[input.pick(std::size(commands))]);
            break;
        case 3:
        case 4:
            harness.advanceClock(steps[input.pick(std::size(steps))]);
            break;
        case 5:
            harness.settle();
            break;
        default: {
            const QByteArray line = message(input);
            deliver(harness, input, line);
            break;
        }
        }
    }
}

// Expands "@@N@@" to N letters, up to a little past the framer's line cap.
QByteArray expanded(const QByteArray &text)
{
    QByteArray result;
    const QByteArray line =
            QByteArray(text).replace("@SANDBOX@", QFile::encodeName(FuzzSupport::sandbox()));
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = line.indexOf("@@", from);
        const qsizetype close = open < 0 ? -1 : line.indexOf("@@", open + 2);
        if (close < 0)
            return result + line.mid(from);
        bool ok = false;
        const qsizetype count = line.mid(open + 2, close - open - 2).toLongLong(&ok);
        result += line.mid(from, open - from);
        if (ok && count >= 0 && count <= LineFramer::maxLineBytes + 1024)
            result += QByteArray(count, 'a');
        from = close + 2;
    }
}

void replayText(Harness &harness, const QByteArray &text)
{
    int repeat = 1;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('!')) {
            const QByteArray command = line.mid(1).trimmed();
            if (command.startsWith("wait "))
                harness.advanceClock(command.mid(5).toLongLong());
            else if (command.startsWith("repeat "))
                repeat = std::clamp(command.mid(7).toInt(), 1, 10000);
            else
                harness.command(command);
            continue;
        }
        const QByteArray bytes = expanded(line) + '\n';
        for (; repeat > 0; --repeat) {
            harness.advanceClock(1000);
            harness.receive(bytes);
            FuzzSupport::processEvents();
        }
        repeat = 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::sandbox();
    FuzzSupport::ensureApplication();
    static FakeDaemonEnd daemon;

    prepareFiles();
    bool diagRequested = false;
    {
        Harness harness(daemon);
        if (size > 0 && (data[0] == '{' || data[0] == '!')) {
            replayText(harness, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        } else {
            ByteReader input(data, size);
            hugeStringAllowed =
                    size >= 2 && data[0] == hugeStringInput[0] && data[1] == hugeStringInput[1];
            generate(harness, input);
        }
        harness.settle();
        diagRequested = harness.diagRequested();
    }
    FuzzSupport::processEvents();
    checkDesktop(diagRequested);
    return 0;
}
