#include "settings/autostart.h"
#include "settingssandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAutostartUnix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void execLineQuotesThePath_data();
    void execLineQuotesThePath();
    void registeringTwiceKeepsOneEntry();
    void relativeConfigHomeIsIgnored();
    void registeringNeverWritesThroughALink();

private:
    QStringList entryLines() const;

    SettingsSandbox m_sandbox;
};

void TestAutostartUnix::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
}

void TestAutostartUnix::init()
{
    m_sandbox.reset();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_sandbox.configHome()));
}

QStringList TestAutostartUnix::entryLines() const
{
    QFile entry(m_sandbox.autostartEntry());
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(entry.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TestAutostartUnix::execLineQuotesThePath_data()
{
    QTest::addColumn<QString>("programPath");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("tryExec");

    QTest::newRow("plain") << u"/opt/tovivpn/tovivpn"_s
                           << uR"(Exec="/opt/tovivpn/tovivpn" --minimized)"_s
                           << u"TryExec=/opt/tovivpn/tovivpn"_s;
    QTest::newRow("blank") << u"/home/ann/My Apps/tovivpn"_s
                           << uR"(Exec="/home/ann/My Apps/tovivpn" --minimized)"_s
                           << u"TryExec=/home/ann/My Apps/tovivpn"_s;
    // Quoting escapes each of " ` $ \ with a backslash, then the string value doubles
    // every backslash; a percent sign is doubled so it is no field code. TryExec is a
    // plain string value: only its backslash is doubled.
    QTest::newRow("shell and field-code characters")
            << uR"(/opt/a"b`c$d\e%f/tovivpn)"_s
            << uR"(Exec="/opt/a\\"b\\`c\\$d\\\\e%%f/tovivpn" --minimized)"_s
            << uR"(TryExec=/opt/a"b`c$d\\e%f/tovivpn)"_s;
}

void TestAutostartUnix::execLineQuotesThePath()
{
    QFETCH(QString, programPath);
    QFETCH(QString, exec);
    QFETCH(QString, tryExec);

    Autostart::registerProgram(programPath);

    QVERIFY(Autostart::isRegistered());
    const QStringList lines = entryLines();
    QCOMPARE(lines.value(0), u"[Desktop Entry]"_s);
    QVERIFY(lines.contains(u"Type=Application"_s));
    QVERIFY(lines.contains(u"Name=ToviVPN"_s));
    QVERIFY2(lines.contains(exec), qPrintable(lines.join(u'|')));
    // Once the program is gone, a login skips the entry instead of failing to run it.
    QVERIFY2(lines.contains(tryExec), qPrintable(lines.join(u'|')));
}

void TestAutostartUnix::registeringTwiceKeepsOneEntry()
{
    Autostart::registerProgram(u"/old/tovivpn"_s);
    Autostart::registerProgram(u"/new/tovivpn"_s);

    QCOMPARE(entryLines().filter(QRegularExpression(u"^Exec="_s)),
             QStringList { uR"(Exec="/new/tovivpn" --minimized)"_s });
    Autostart::unregister();
    QVERIFY(!Autostart::isRegistered());
    Autostart::unregister();
    QVERIFY(!Autostart::isRegistered());
}

void TestAutostartUnix::relativeConfigHomeIsIgnored()
{
    // A relative value must not put the entry under the working directory; HOME goes to
    // the sandbox, so the fallback lands there too.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_sandbox.configHome() + u"/home"_s));
    qputenv("XDG_CONFIG_HOME", "relative/config");

    Autostart::registerProgram(u"/opt/tovivpn/tovivpn"_s);
    const bool inHome =
            QFile::exists(m_sandbox.configHome() + u"/home/.config/autostart/ToviVPN.desktop"_s);
    const bool inWorkingFolder = QFile::exists(u"relative/config/autostart/ToviVPN.desktop"_s);
    Autostart::unregister();
    qputenv("HOME", home);

    QVERIFY(inHome);
    QVERIFY(!inWorkingFolder);
}

// An entry that is a link (perhaps into another user's files) is replaced by a file of
// the user's own; the file the link led to keeps its content.
void TestAutostartUnix::registeringNeverWritesThroughALink()
{
    const QString entry = m_sandbox.autostartEntry();
    const QString target = m_sandbox.configHome() + u"/elsewhere.desktop"_s;
    QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nName=Someone else's\n");
    }
    QVERIFY(QFile::link(target, entry));

    Autostart::registerProgram(u"/opt/tovivpn/tovivpn"_s);

    QVERIFY(!QFileInfo(entry).isSymLink());
    QCOMPARE(entryLines().filter(QRegularExpression(u"^Exec="_s)),
             QStringList { uR"(Exec="/opt/tovivpn/tovivpn" --minimized)"_s });
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Desktop Entry]\nName=Someone else's\n"));
}

QTEST_GUILESS_MAIN(TestAutostartUnix)
#include "tst_autostart_unix.moc"
