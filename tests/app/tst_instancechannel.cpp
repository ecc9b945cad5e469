// The single-instance channel in process: where its server lives, whom it trusts, and what
// it makes of what a caller sends.

#include "app/instancechannel.h"
#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A served channel that records every request its handler sees and answers "done".
struct Served
{
    explicit Served(const QString &name) { server.listen(name); }
    QLocalServer server;
    QList<QJsonObject> requests;
    InstanceChannel channel { server,
                              [this](const QJsonObject &request,
                                     const InstanceChannel::Reply &reply) {
                                  requests.append(request);
                                  reply.send(InstanceChannel::done());
                              } };
};

// Blocks in another thread, as a separate caller process would, while this one serves.
InstanceChannel::Answer askFromAnotherThread(const QString &name, bool callerTrusts)
{
    auto future = std::async(std::launch::async, [name, callerTrusts] {
        return InstanceChannel::ask(name, { { u"command"_s, u"show"_s } }, 1000, 3000,
                                    [callerTrusts](const QLocalSocket &) { return callerTrusts; });
    });
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(10);
    return future.get();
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
};

void TestInstanceChannel::serverNameIsInAFolderOnlyTheUserCanEnter_data()
{
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<QString>("squat"); // what stands at the temporary folder's name first
    QTest::addColumn<QString>("expectedFolder");

    QTest::newRow("runtime folder") << true << QString() << u"run"_s;
    QTest::newRow("new private folder") << false << QString() << u"tmp/tovivpn-%1"_s;
    QTest::newRow("folder open to others") << false << u"open"_s << u"cache/tovivpn-%1"_s;
    QTest::newRow("link to a folder") << false << u"link"_s << u"cache/tovivpn-%1"_s;
    QTest::newRow("plain file") << false << u"file"_s << u"cache/tovivpn-%1"_s;
}

void TestInstanceChannel::serverNameIsInAFolderOnlyTheUserCanEnter()
{
    QFETCH(bool, runtimeDir);
    QFETCH(QString, squat);
    QFETCH(QString, expectedFolder);
    QTemporaryDir root;
    for (const char *folder : { "run", "tmp", "cache", "elsewhere" })
        QVERIFY(QDir(root.path()).mkpath(QLatin1StringView(folder)));
    const QString uid = QString::number(::getuid());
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
    qputenv("TMPDIR", QFile::encodeName(root.filePath(u"tmp"_s)));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(u"cache"_s)));
    if (runtimeDir)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(u"run"_s)));
    else
        qunsetenv("XDG_RUNTIME_DIR");

    const QString name = SingleInstance::serverName();
    QCOMPARE(QFileInfo(name).absolutePath(), root.filePath(expectedFolder.arg(uid)));
    QVERIFY(SingleInstance::ensurePrivateFolder(QFileInfo(name).absolutePath()) || runtimeDir);
    Served served(name);
    QVERIFY2(served.server.isListening(), qPrintable(served.server.errorString()));
    QCOMPARE(askFromAnotherThread(name, true).outcome, InstanceChannel::Outcome::Answered);
    qunsetenv("TMPDIR");
}

void TestInstanceChannel::onlyPeersOfTheSameUserAreHeard_data()
{
    QTest::addColumn<bool>("serverTrusts");
    QTest::addColumn<bool>("callerTrusts");
    QTest::addColumn<InstanceChannel::Outcome>("outcome");
    QTest::addColumn<int>("handled");

    QTest::newRow("same user") << true << true << InstanceChannel::Outcome::Answered << 1;
    QTest::newRow("caller of another user")
            << false << true << InstanceChannel::Outcome::NoAnswer << 0;
    QTest::newRow("server of another user")
            << true << false << InstanceChannel::Outcome::Untrusted << 0;
}

void TestInstanceChannel::onlyPeersOfTheSameUserAreHeard()
{
    QFETCH(bool, serverTrusts);
    QFETCH(bool, callerTrusts);
    QFETCH(InstanceChannel::Outcome, outcome);
    QFETCH(int, handled);
    QTemporaryDir root;
    Served served(root.filePath(u"single"_s));
    served.channel.setPeerCheck([serverTrusts](const QLocalSocket &) { return serverTrusts; });

    QCOMPARE(askFromAnotherThread(root.filePath(u"single"_s), callerTrusts).outcome, outcome);
    QTest::qWait(50);
    QCOMPARE(served.requests.size(), handled);
    // The real check accepts this very process, which runs as the user.
    Served real(root.filePath(u"real"_s));
    QCOMPARE(askFromAnotherThread(root.filePath(u"real"_s), true).outcome,
             InstanceChannel::Outcome::Answered);
}

void TestInstanceChannel::requestsAreCheckedBeforeTheyAreHandled_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hangUp"); // the caller leaves right after writing
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("handled");

    QTest::newRow("request") << "{\"command\":\"show\"}\n"_ba << false << u"done"_s << 1;
    QTest::newRow("not JSON") << "show\n"_ba << false << u"usage"_s << 0;
    QTest::newRow("not an object") << "[\"show\"]\n"_ba << false << u"usage"_s << 0;
    QTest::newRow("command not a string") << "{\"command\":5}\n"_ba << false << u"usage"_s << 0;
    QTest::newRow("endless line") << QByteArray(InstanceChannel::maxRequestBytes + 10, 'x') << false
                                  << u"usage"_s << 0;
    QTest::newRow("caller leaves mid-line") << "{\"command\":\"quit\""_ba << true << QString() << 0;
}

void TestInstanceChannel::requestsAreCheckedBeforeTheyAreHandled()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hangUp);
    QFETCH(QString, result);
    QFETCH(int, handled);
    QTemporaryDir root;
    Served served(root.filePath(u"single"_s));

    QLocalSocket caller;
    caller.connectToServer(root.filePath(u"single"_s));
    QVERIFY(caller.waitForConnected(1000));
    caller.write(bytes);
    caller.flush();
    if (hangUp) {
        caller.disconnectFromServer();
        QTest::qWait(200);
    } else {
        QTRY_VERIFY(caller.canReadLine());
        const QJsonObject answer = QJsonDocument::fromJson(caller.readLine()).object();
        QCOMPARE(answer.value("result"_L1).toString(), result);
        QTRY_COMPARE(caller.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(served.requests.size(), handled);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
