#include "app/windowsurface.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The activation token a start hands to the running instance comes from the environment,
// which anyone who starts the program sets: only a short printable string is passed on.
class WindowSurfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void passesOnOnlyAPrintableToken_data();
    void passesOnOnlyAPrintableToken();
};

void WindowSurfaceTest::passesOnOnlyAPrintableToken_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("token");

    QTest::newRow("a compositor's token")
            << QByteArray("kwin-1-2e3f_4:5.6") << u"kwin-1-2e3f_4:5.6"_s;
    QTest::newRow("none") << QByteArray() << QString();
    QTest::newRow("a line break") << QByteArray("abc\ndef") << QString();
    QTest::newRow("a blank") << QByteArray("abc def") << QString();
    QTest::newRow("an escape") << QByteArray("abc\x1b]0;x\x07") << QString();
    QTest::newRow("not ASCII") << QByteArray("t\xc3\xa9st") << QString();
    QTest::newRow("512 characters") << QByteArray(512, 'a') << QString(512, u'a');
    QTest::newRow("513 characters") << QByteArray(513, 'a') << QString();
}

void WindowSurfaceTest::passesOnOnlyAPrintableToken()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, token);

    if (environment.isNull())
        qunsetenv("XDG_ACTIVATION_TOKEN");
    else
        qputenv("XDG_ACTIVATION_TOKEN", environment);
    QCOMPARE(WindowSurface::startActivationToken(), token);
}

QTEST_GUILESS_MAIN(WindowSurfaceTest)
#include "tst_windowsurface.moc"
