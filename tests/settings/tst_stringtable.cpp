/*
 * Checks the English and Russian text tables and how AppSettings::t() switches between them: both
 * tables hold the same 144 keys, no text is empty, padded or written with typewriter punctuation,
 * a set of keys has exact wordings, and one languageChanged follows a switch. initTestCase resets
 * the sandbox and sets the default locale to English once, before any AppSettings exists, which
 * tFollowsTheLanguage relies on when it expects en as the starting language.
 */
#include "settings/appsettings.h"
#include "settings/stringtable.h"
#include "settingssandbox.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStringTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void bothLanguagesHoldTheSameKeys();
    void everyTextIsWrittenOut_data();
    void everyTextIsWrittenOut();
    void wordings_data();
    void wordings();
    void tFollowsTheLanguage();

private:
    SettingsSandbox m_sandbox;
};

void TestStringTable::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
    m_sandbox.reset();
    QLocale::setDefault(QLocale(QLocale::English));
}

void TestStringTable::bothLanguagesHoldTheSameKeys()
{
    // The count pins the table's size, so a key dropped from or added to English shows up here.
    QCOMPARE(StringTable::english().size(), 144);
    // QVariantMap keys come back sorted, so equal lists mean equal key sets, whatever order the
    // tables were filled in.
    QCOMPARE(StringTable::russian().keys(), StringTable::english().keys());
}

void TestStringTable::everyTextIsWrittenOut_data()
{
    QTest::addColumn<QVariantMap>("table");
    QTest::newRow("en") << StringTable::english();
    QTest::newRow("ru") << StringTable::russian();
}

// Empty texts and typewriter stand-ins for the ellipsis, dash and quotes are slips.
void TestStringTable::everyTextIsWrittenOut()
{
    QFETCH(QVariantMap, table);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Each check reports the key, so a failure names the text to change.
        const QString text = it.value().toString();
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(it.key()));
        // Leading or trailing whitespace fails even when the text is otherwise not empty.
        QVERIFY2(text == text.trimmed(), qPrintable(it.key()));
        QVERIFY2(!text.contains("..."_L1), qPrintable(it.key()));
        // A spaced hyphen stands for a dash; hyphens inside words pass.
        QVERIFY2(!text.contains(" - "_L1), qPrintable(it.key()));
        // Any straight double quote fails; the wording rows use typographic quotes and guillemets
        // instead.
        QVERIFY2(!text.contains(u'"'), qPrintable(it.key()));
    }
}

void TestStringTable::wordings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    QTest::newRow("status") << u"statusProtected"_s << u"Protected"_s << u"Защищено"_s;
    // Shares the English word with statusProtected but not the Russian one, so each key is pinned
    // on its own.
    QTest::newRow("protected time") << u"protectedTime"_s << u"Protected"_s << u"Под защитой"_s;
    QTest::newRow("failure notice")
            << u"notifyFailed"_s << u"Connection failed"_s << u"Сбой подключения"_s;
    // Transport names stay the same in both languages.
    QTest::newRow("wireguard") << u"transportWireguard"_s << u"WireGuard"_s << u"WireGuard"_s;
    QTest::newRow("reality") << u"transportReality"_s << u"Reality"_s << u"Reality"_s;
    QTest::newRow("guillemets") << u"loginStep1"_s << u"Click “Sign in via browser”"_s
                                << u"Нажмите «Войти через браузер»"_s;
    QTest::newRow("ellipsis") << u"notifyReconnecting"_s << u"Connection lost — reconnecting…"_s
                              << u"Соединение потеряно — переподключение…"_s;
    QTest::newRow("connect at start")
            << u"connectAtStart"_s << u"Connect at start"_s << u"Подключаться при запуске"_s;
    QTest::newRow("autostart outside Windows")
            << u"startAtLogin"_s << u"Start at login"_s << u"Запускать при входе в систему"_s;
}

void TestStringTable::wordings()
{
    QFETCH(QString, key);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    QCOMPARE(StringTable::english().value(key).toString(), english);
    QCOMPARE(StringTable::russian().value(key).toString(), russian);
}

void TestStringTable::tFollowsTheLanguage()
{
    AppSettings settings;
    QCOMPARE(settings.language(), u"en"_s);
    // The spy exists before setLanguage, so its count covers exactly that switch.
    QSignalSpy languageChanged(&settings, &AppSettings::languageChanged);
    QCOMPARE(settings.t().value(u"statusProtected"_s).toString(), u"Protected"_s);

    settings.setLanguage(u"ru"_s);

    QCOMPARE(languageChanged.size(), 1);
    QCOMPARE(settings.t().value(u"statusProtected"_s).toString(), u"Защищено"_s);
    // The Russian table handed out is the whole one, all 144 keys.
    QCOMPARE(settings.t().size(), 144);
}

QTEST_GUILESS_MAIN(TestStringTable)
#include "tst_stringtable.moc"
