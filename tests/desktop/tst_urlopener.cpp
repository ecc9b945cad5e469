/*
 * Tests how UrlOpener handles an address. It must accept http and https addresses that have a host
 * and refuse the other rows. When the desktop handler fails inside WSL, it must pass the address
 * to cmd.exe, or to powershell.exe when cmd.exe cannot be started, escaped for that shell. init
 * gives each test a fresh opener whose Platform records desktop calls and reads a version file
 * kept in the temporary folder, and it also writes a WSL version text and runnable scripts for
 * both programs. Tests then rewrite the file or a script before calling open, and argumentsOf
 * reads back the '<name>.args' record a script leaves.
 */
#include "desktop/urlopener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// No browser is ever reached: the desktop handler is a stand-in, and PATH holds only a
// temporary folder where "cmd.exe" and "powershell.exe" are small scripts that write
// down the arguments they were started with.
class UrlOpenerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void opensOnlyWebAddresses_data();
    void opensOnlyWebAddresses();
    void fallsBackOnlyInsideWsl_data();
    void fallsBackOnlyInsideWsl();
    void triesPowerShellOnlyWhenCmdCannotStart();
    void escapesForCmd_data();
    void escapesForCmd();
    void quotesForPowerShell_data();
    void quotesForPowerShell();
    void passesTheAddressSafelyToBothPrograms();

private:
    // Absent deletes the script, Runnable leaves it executable by its owner, and NotExecutable
    // leaves a file that exists yet cannot be started.
    enum class StandIn { Absent, Runnable, NotExecutable };
    void placeProgram(const QString &name, StandIn kind);
    void writeVersion(const QByteArray &text);
    QString recordOf(const QString &program) const;
    QStringList argumentsOf(const QString &program);
    // Opens with a desktop handler that fails, as it does in WSL without a browser.
    bool openWithoutDesktopBrowser(const QString &url);

    // Holds the scripts, their records and the version file, and it is the whole of PATH while the
    // tests run.
    QTemporaryDir m_folder;
    QByteArray m_savedPath;
    // Created in init and deleted in cleanup, so no opener state carries from one test row to the
    // next.
    UrlOpener *m_opener = nullptr;
    // Every address handed to the desktop handler, in call order; tests count it to see whether
    // the handler was tried.
    QList<QUrl> m_desktopCalls;
    // What the desktop handler reports: openWithoutDesktopBrowser sets it to false, and tests set
    // it to true to make the handler succeed.
    bool m_desktopOpens = false;
};

void UrlOpenerTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Saved so that cleanupTestCase can restore PATH. With PATH set to the folder alone, a program
    // lookup can find only the scripts placed there.
    m_savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_folder.path()));
}

void UrlOpenerTest::cleanupTestCase()
{
    qputenv("PATH", m_savedPath);
}

void UrlOpenerTest::init()
{
    // Deletes every file the previous test left, records included, so an existing record can only
    // come from a call made in this test.
    for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files))
        QFile::remove(m_folder.filePath(name));
    m_desktopCalls.clear();
    m_desktopOpens = false;
    m_opener = new UrlOpener;
    // Starts from the real platform and replaces only the desktop handler and the version file
    // path.
    UrlOpener::Platform platform = UrlOpener::systemPlatform();
    platform.openWithDesktop = [this](const QUrl &url) {
        m_desktopCalls.append(url);
        return m_desktopOpens;
    };
    // The file is written after setPlatform here and rewritten in fallsBackOnlyInsideWsl, and the
    // results follow the new text, so the tests rely on open reading it at call time.
    platform.versionFile = m_folder.filePath(u"version"_s);
    m_opener->setPlatform(platform);
    // The default for every test is inside WSL with both programs runnable; a test that needs
    // otherwise rewrites the file or replaces a script.
    writeVersion("Linux version 5.15.153.1-microsoft-standard-WSL2");
    placeProgram(u"cmd.exe"_s, StandIn::Runnable);
    placeProgram(u"powershell.exe"_s, StandIn::Runnable);
}

void UrlOpenerTest::cleanup()
{
    delete m_opener;
    m_opener = nullptr;
}

void UrlOpenerTest::placeProgram(const QString &name, StandIn kind)
{
    QFile script(m_folder.filePath(name));
    if (kind == StandIn::Absent) {
        script.remove();
        return;
    }
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written whole under another name, then renamed, so the test never reads half a
    // record; the non-zero exit shows that a program's failure is never looked at.
    script.write("#!/bin/sh\n"
                 "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"$0.part\"\n"
                 "/bin/mv \"$0.part\" \"$0.args\"\n"
                 "exit 1\n");
    script.close();
    // Owner read and write only; the execute bit is added just for Runnable.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner;
    QVERIFY(script.setPermissions(kind == StandIn::Runnable ? readable | QFile::ExeOwner
                                                            : readable));
}

void UrlOpenerTest::writeVersion(const QByteArray &text)
{
    QFile version(m_folder.filePath(u"version"_s));
    QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write(text);
}

QString UrlOpenerTest::recordOf(const QString &program) const
{
    return m_folder.filePath(program + u".args"_s);
}

QStringList UrlOpenerTest::argumentsOf(const QString &program)
{
    // The program may still be running when open returns, so this waits up to 10 seconds for the
    // renamed record. A missing record gives the one-item list '<never started>', which a failed
    // QCOMPARE then shows.
    QFile record(recordOf(program));
    if (!QTest::qWaitFor([&] { return record.exists(); }, 10000) ||
        !record.open(QIODevice::ReadOnly))
        return { u"<never started>"_s };
    // One argument per line, as the script printed it; SkipEmptyParts means an empty argument
    // would not show up.
    return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool UrlOpenerTest::openWithoutDesktopBrowser(const QString &url)
{
    m_desktopOpens = false;
    return m_opener->open(url);
}

void UrlOpenerTest::opensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isWeb");

    QTest::newRow("http") << u"http://127.0.0.1:8080/login?code=abc"_s << true;
    QTest::newRow("https") << u"https://localhost/sign-in"_s << true;
    QTest::newRow("scheme in capitals") << u"HTTPS://localhost/sign-in"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("another scheme") << u"ftp://127.0.0.1/"_s << false;
    QTest::newRow("custom handler") << u"ms-settings:network"_s << false;
    QTest::newRow("a program name") << u"calc.exe"_s << false;
    QTest::newRow("no host") << u"http:///path"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void UrlOpenerTest::opensOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, isWeb);

    // The handler succeeds here, so a web row must return true after exactly one handler call, and
    // any other row must return false without one.
    m_desktopOpens = true;
    QCOMPARE(m_opener->open(url), isWeb);
    QCOMPARE(m_desktopCalls.size(), isWeb ? 1 : 0);

    // Inside WSL with no desktop browser, a refused address starts neither program: a
    // started stand-in would have made the result true.
    QCOMPARE(openWithoutDesktopBrowser(url), isWeb);
}

void UrlOpenerTest::fallsBackOnlyInsideWsl_data()
{
    QTest::addColumn<QByteArray>("versionText");
    QTest::addColumn<bool>("isWsl");

    QTest::newRow("WSL 2") << "Linux version 5.15.153.1-microsoft-standard-WSL2 (gcc)"_ba << true;
    QTest::newRow("WSL 1") << "Linux version 4.4.0-19041-Microsoft (Microsoft@Microsoft.com)"_ba
                           << true;
    QTest::newRow("capitals") << "LINUX VERSION 5.15-MICROSOFT"_ba << true;
    QTest::newRow("mixed case") << "mIcRoSoFt"_ba << true;
    QTest::newRow("Debian") << "Linux version 6.1.0-18-amd64 (debian-kernel@lists.debian.org)"_ba
                            << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no version file") << QByteArray("<none>") << false;
}

void UrlOpenerTest::fallsBackOnlyInsideWsl()
{
    QFETCH(QByteArray, versionText);
    QFETCH(bool, isWsl);

    if (versionText == "<none>")
        QFile::remove(m_folder.filePath(u"version"_s));
    else
        writeVersion(versionText);

    // Both programs are runnable, so open returns true exactly when the text is judged WSL. The
    // desktop handler is tried once either way, before any fallback.
    QCOMPARE(UrlOpener::isWslVersionText(QString::fromUtf8(versionText)), isWsl);
    QCOMPARE(openWithoutDesktopBrowser(u"https://localhost/sign-in"_s), isWsl);
    QCOMPARE(m_desktopCalls.size(), 1);
    if (isWsl)
        QCOMPARE(argumentsOf(u"cmd.exe"_s),
                 QStringList({ u"/c"_s, u"start"_s, u"https://localhost/sign-in"_s }));
}

void UrlOpenerTest::triesPowerShellOnlyWhenCmdCannotStart()
{
    const QString url = u"https://localhost/sign-in"_s;

    // cmd.exe starts (and fails, which nobody looks at): PowerShell is not asked.
    QVERIFY(openWithoutDesktopBrowser(url));
    QCOMPARE(argumentsOf(u"cmd.exe"_s).size(), 3);
    QVERIFY(!QFile::exists(recordOf(u"powershell.exe"_s)));

    // A cmd.exe that is there but cannot be run counts as not startable.
    QFile::remove(recordOf(u"cmd.exe"_s));
    placeProgram(u"cmd.exe"_s, StandIn::NotExecutable);
    QVERIFY(openWithoutDesktopBrowser(url));
    QCOMPARE(argumentsOf(u"powershell.exe"_s),
             QStringList({ u"-Command"_s, u"Start-Process"_s, u"'https://localhost/sign-in'"_s }));
    QVERIFY(!QFile::exists(recordOf(u"cmd.exe"_s)));

    // The old record goes first, so that argumentsOf below waits for a new one instead of
    // returning the earlier run's.
    QFile::remove(recordOf(u"powershell.exe"_s));
    placeProgram(u"cmd.exe"_s, StandIn::Absent);
    QVERIFY(openWithoutDesktopBrowser(url));
    QCOMPARE(argumentsOf(u"powershell.exe"_s).size(), 3);

    placeProgram(u"powershell.exe"_s, StandIn::Absent);
    // With cmd.exe and powershell.exe both absent, nothing can start and open returns false.
    QVERIFY(!openWithoutDesktopBrowser(url));

    // A desktop handler that opens the address leaves both programs alone.
    placeProgram(u"cmd.exe"_s, StandIn::Runnable);
    // cmd.exe is runnable again and its record was removed earlier, so a missing record shows the
    // fallback was skipped.
    m_desktopOpens = true;
    QVERIFY(m_opener->open(url));
    QVERIFY(!QFile::exists(recordOf(u"cmd.exe"_s)));
}

void UrlOpenerTest::escapesForCmd_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << u"https://localhost/a/b?c=d"_s << u"https://localhost/a/b?c=d"_s;
    // As the rows show, each of &, |, <, >, (, ), %, ! and ^ and the double quote gets a caret in
    // front. In the last row '^"' becomes '^^' followed by '^"'.
    QTest::newRow("command separators")
            << u"https://localhost/?a=1&b=2|calc"_s << u"https://localhost/?a=1^&b=2^|calc"_s;
    QTest::newRow("redirection and grouping")
            << u"https://localhost/<x>(y)"_s << u"https://localhost/^<x^>^(y^)"_s;
    QTest::newRow("variables") << u"https://localhost/%PATH%!x!"_s
                               << u"https://localhost/^%PATH^%^!x^!"_s;
    QTest::newRow("escape and quote") << u"https://localhost/^\""_s << u"https://localhost/^^^\""_s;
}

void UrlOpenerTest::escapesForCmd()
{
    QFETCH(QString, address);
    QFETCH(QString, escaped);

    QCOMPARE(UrlOpener::escapedForCmd(address), escaped);
}

void UrlOpenerTest::quotesForPowerShell_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("quoted");

    // The address is wrapped in single quotes, and each single quote inside it, straight or
    // typographic, is doubled: "it's'" becomes "it''s''" within the outer pair. $ is left alone
    // because single-quoted text is not expanded.
    QTest::newRow("plain") << u"https://localhost/a?b=c&d=e"_s
                           << u"'https://localhost/a?b=c&d=e'"_s;
    QTest::newRow("single quote") << u"https://localhost/it's'"_s
                                  << u"'https://localhost/it''s'''"_s;
    QTest::newRow("typographic quote")
            << u"https://localhost/\u2019;calc"_s << u"'https://localhost/\u2019\u2019;calc'"_s;
    QTest::newRow("variables stay literal")
            << u"https://localhost/$env:PATH"_s << u"'https://localhost/$env:PATH'"_s;
}

void UrlOpenerTest::quotesForPowerShell()
{
    QFETCH(QString, address);
    QFETCH(QString, quoted);

    QCOMPARE(UrlOpener::quotedForPowerShell(address), quoted);
}

void UrlOpenerTest::passesTheAddressSafelyToBothPrograms()
{
    // Spaces and double quotes are encoded, so the Windows command line cannot split or
    // re-quote the address; what cmd or PowerShell would interpret is escaped.
    const QString url = u"https://localhost/cb?a=1&b=it's (1)\"%!"_s;

    QVERIFY(openWithoutDesktopBrowser(url));
    // Percent-encoding happens before the cmd escaping. The space becomes %20 and then ^%20, the
    // double quote becomes %22 and then ^%22, and the original % becomes %25 and then ^%25. The
    // apostrophe passes through unchanged.
    QCOMPARE(argumentsOf(u"cmd.exe"_s),
             QStringList({ u"/c"_s, u"start"_s,
                           u"https://localhost/cb?a=1^&b=it's^%20^(1^)^%22^%25^!"_s }));

    // With cmd.exe gone, the same encoded address reaches PowerShell, where only the apostrophe is
    // doubled; &, the parentheses and ! need nothing inside single quotes.
    placeProgram(u"cmd.exe"_s, StandIn::Absent);
    QVERIFY(openWithoutDesktopBrowser(url));
    QCOMPARE(argumentsOf(u"powershell.exe"_s),
             QStringList({ u"-Command"_s, u"Start-Process"_s,
                           u"'https://localhost/cb?a=1&b=it''s%20(1)%22%25!'"_s }));
}

QTEST_MAIN(UrlOpenerTest)
#include "tst_urlopener.moc"
