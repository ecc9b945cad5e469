/*
 * Checks AppSettings against a sandboxed store. On load, stored choices and split rules are
 * repaired and the repairs written back, even from a corrupt file. Setters normalise unknown
 * values and write and notify only on a real change. Rules can be added, removed and rerouted by
 * id. On Linux, autostart is backed by a desktop entry. The store file is used only when it is a
 * private regular file of sane size. init resets the sandbox and the default locale before every
 * test, so each test starts from an empty store.
 */
#include "settings/appsettings.h"
#include "settingssandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaProperty>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A null id leaves the id key out, so rows can model a rule without one. An empty but non-null id
// is inserted as it is.
QVariantMap rule(const QString &id, const QString &type, const QString &value, const QString &route)
{
    QVariantMap rule { { u"type"_s, type }, { u"value"_s, value }, { u"route"_s, route } };
    if (!id.isNull())
        rule.insert(u"id"_s, id);
    return rule;
}

// A random id in the same form that isRuleId accepts, for tests that need many distinct valid ids.
QString newRuleIdForTest()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Stands for "an id made at load" in the expected lists.
const QString freshId = u"<fresh>"_s;

// Lowercase, hyphenated 8-4-4-4-12 hex without braces, the form QUuid::WithoutBraces produces.
bool isRuleId(const QString &id)
{
    static const QRegularExpression form(
            u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    return form.match(id).hasMatch();
}

// A missing member yields an empty string, so each position still lines up with its rule.
QStringList field(const QVariantList &rules, const QString &name)
{
    QStringList values;
    for (const QVariant &element : rules)
        values.append(element.toMap().value(name).toString());
    return values;
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadsAndRepairsChoices_data();
    void loadsAndRepairsChoices();
    void loadsAndRepairsRules_data();
    void loadsAndRepairsRules();
    void survivesACorruptStore_data();
    void survivesACorruptStore();

    void settersNormaliseAndWriteOnlyChanges_data();
    void settersNormaliseAndWriteOnlyChanges();
    void toggleThemeFlipsAndWrites();

    void addSplitRule_data();
    void addSplitRule();
    void removeAndRerouteById_data();
    void removeAndRerouteById();

    void autostartRoundTrip();
    void autostartReadsAnyEntryAtStart();
    void autostartReportsAFailedWrite();

    void keepsTheSettingsFilePrivate_data();
    void keepsTheSettingsFilePrivate();
    void repairsAJunkFileOnce();
    void usesAFileOfAThousandRules();

private:
    // Built with the test object, so the sandbox is in place before any test creates an
    // AppSettings.
    SettingsSandbox m_sandbox;
};

void TestAppSettings::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
}

void TestAppSettings::init()
{
    // The locale is reset too, because the language chosen on load depends on the default locale.
    m_sandbox.reset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestAppSettings::loadsAndRepairsChoices_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QLocale::Language>("systemLanguage");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QVariantMap>("storedAfter");

    // What AppSettings reports for an empty store. Language is left out here because it depends on
    // the locale.
    const QVariantMap defaults {
        { u"darkTheme"_s, true },     { u"connectAtStart"_s, false },
        { u"whitelist"_s, false },    { u"games"_s, false },
        { u"transport"_s, u"tls"_s }, { u"splitDefaultRoute"_s, u"vpn"_s },
        { u"splitRuleCount"_s, 0 },   { u"autostart"_s, false },
    };
    // Defaults with some values overridden, for one row's expectations.
    auto with = [&defaults](const QVariantMap &changes) {
        QVariantMap expected = defaults;
        expected.insert(changes);
        return expected;
    };

    // A first start writes nothing: defaults and the language taken from the locale stay unstored.
    QTest::newRow("first start on a Russian system")
            << QVariantMap {} << QLocale::Russian << with({ { u"language"_s, u"ru"_s } })
            << QVariantMap {};
    QTest::newRow("first start on an English system")
            << QVariantMap {} << QLocale::English << with({ { u"language"_s, u"en"_s } })
            << QVariantMap {};

    const QVariantMap choices {
        { u"ui/darkTheme"_s, false },        { u"ui/connectAtStart"_s, true },
        { u"ui/whitelist"_s, true },         { u"ui/games"_s, true },
        { u"ui/transport"_s, u"reality"_s }, { u"ui/splitDefaultRoute"_s, u"direct"_s },
        { u"ui/language"_s, u"ru"_s },
    };
    QTest::newRow("stored choices win over defaults and locale")
            << choices << QLocale::English
            << with({ { u"darkTheme"_s, false },
                      { u"connectAtStart"_s, true },
                      { u"whitelist"_s, true },
                      { u"games"_s, true },
                      { u"transport"_s, u"reality"_s },
                      { u"splitDefaultRoute"_s, u"direct"_s },
                      { u"language"_s, u"ru"_s } })
            << choices;
    // "Reality" differs from "reality" in letter case, so it is repaired to tls and the repair is
    // stored.
    QTest::newRow("transport in other letter case becomes tls and is stored")
            << QVariantMap { { u"ui/transport"_s, u"Reality"_s } } << QLocale::English
            << with({ { u"transport"_s, u"tls"_s } })
            << QVariantMap { { u"ui/transport"_s, u"tls"_s } };
    QTest::newRow("unknown default route becomes vpn and is stored")
            << QVariantMap { { u"ui/splitDefaultRoute"_s, u"Direct"_s } } << QLocale::English
            << with({ { u"splitDefaultRoute"_s, u"vpn"_s } })
            << QVariantMap { { u"ui/splitDefaultRoute"_s, u"vpn"_s } };
    // Unlike transport and route, an unknown stored language reads as en but is left in the store
    // untouched.
    QTest::newRow("unknown language reads en, not the locale, and stays stored")
            << QVariantMap { { u"ui/language"_s, u"de"_s } } << QLocale::Russian
            << with({ { u"language"_s, u"en"_s } })
            << QVariantMap { { u"ui/language"_s, u"de"_s } };
}

void TestAppSettings::loadsAndRepairsChoices()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QLocale::Language, systemLanguage);
    QFETCH(QVariantMap, expected);
    QFETCH(QVariantMap, storedAfter);

    QLocale::setDefault(QLocale(systemLanguage));
    SettingsSandbox::write(stored);

    const AppSettings settings;

    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(settings.property(it.key().toLatin1()), it.value());
    const QVariantMap after = SettingsSandbox::contents();
    // Comparing keys catches any extra write. Values are compared as strings because the file may
    // give booleans back as text.
    QCOMPARE(after.keys(), storedAfter.keys());
    for (auto it = storedAfter.cbegin(); it != storedAfter.cend(); ++it)
        QCOMPARE(after.value(it.key()).toString(), it.value().toString());
}

void TestAppSettings::loadsAndRepairsRules_data()
{
    QTest::addColumn<QVariantList>("stored");
    QTest::addColumn<QVariantList>("expected");

    const QVariantList clean {
        rule(u"8b0c1a52-3a57-4f37-9b8e-0d6f2c1e7a10"_s, u"app"_s, u"game.exe"_s, u"direct"_s),
        rule(u"rule-2"_s, u"domain"_s, u"Example.com"_s, u"vpn"_s),
    };
    QTest::newRow("valid rules kept as they are") << clean << clean;

    // Here the id key is present but empty, unlike the null id above, which leaves the key out.
    QVariantMap emptyId = rule({}, u"domain"_s, u"b.org"_s, u"direct"_s);
    emptyId.insert(u"id"_s, QString());
    QTest::newRow("missing or empty id gets a fresh one")
            << QVariantList { rule({}, u"app"_s, u"a.exe"_s, u"vpn"_s), emptyId }
            << QVariantList { rule(freshId, u"app"_s, u"a.exe"_s, u"vpn"_s),
                              rule(freshId, u"domain"_s, u"b.org"_s, u"direct"_s) };
    QTest::newRow("blank value dropped, padded value trimmed")
            << QVariantList { rule(u"1"_s, u"domain"_s, u" \t "_s, u"vpn"_s),
                              rule(u"2"_s, u"domain"_s, u"  example.com \n"_s, u"direct"_s) }
            << QVariantList { rule(u"2"_s, u"domain"_s, u"example.com"_s, u"direct"_s) };
    // On load, a type or route in other letter case drops the rule; it is not mapped to a default.
    QTest::newRow("type or route in other letter case dropped")
            << QVariantList { rule(u"1"_s, u"App"_s, u"a.exe"_s, u"vpn"_s),
                              rule(u"2"_s, u"app"_s, u"b.exe"_s, u"VPN"_s),
                              rule(u"3"_s, u"app"_s, u"c.exe"_s, u"vpn"_s) }
            << QVariantList { rule(u"3"_s, u"app"_s, u"c.exe"_s, u"vpn"_s) };
    // A string, a number, an empty map, and a map without route and id are all dropped. A missing
    // route cannot be repaired the way a missing id can.
    QTest::newRow("elements that are not rules dropped")
            << QVariantList { u"a.exe"_s, 42, QVariantMap {},
                              QVariantMap { { u"type"_s, u"app"_s }, { u"value"_s, u"a.exe"_s } },
                              rule(u"5"_s, u"app"_s, u"c.exe"_s, u"vpn"_s) }
            << QVariantList { rule(u"5"_s, u"app"_s, u"c.exe"_s, u"vpn"_s) };

    QVariantMap withExtras = rule(u"7"_s, u"app"_s, u"game.exe"_s, u"direct"_s);
    withExtras.insert(u"note"_s, u"added by hand"_s);
    withExtras.insert(u"enabled"_s, true);
    // Members the program does not know survive loading and writing back.
    QTest::newRow("unknown keys kept")
            << QVariantList { withExtras } << QVariantList { withExtras };

    // The first rule keeps its id; the later one gets a fresh id so every id stays unique.
    QTest::newRow("repeated id replaced on the later rule")
            << QVariantList { rule(u"same"_s, u"app"_s, u"a.exe"_s, u"vpn"_s),
                              rule(u"same"_s, u"domain"_s, u"b.org"_s, u"direct"_s) }
            << QVariantList { rule(u"same"_s, u"app"_s, u"a.exe"_s, u"vpn"_s),
                              rule(freshId, u"domain"_s, u"b.org"_s, u"direct"_s) };
    // On load, two rules for the same domain in different letter case are both kept. addSplitRule
    // would refuse the second one.
    const QVariantList sameTarget { rule(u"1"_s, u"domain"_s, u"example.com"_s, u"vpn"_s),
                                    rule(u"2"_s, u"domain"_s, u"EXAMPLE.com"_s, u"direct"_s) };
    QTest::newRow("stored duplicates of one target kept") << sameTarget << sameTarget;
}

void TestAppSettings::loadsAndRepairsRules()
{
    QFETCH(QVariantList, stored);
    QFETCH(QVariantList, expected);
    SettingsSandbox::write({ { u"ui/splitRules"_s, stored } });

    const AppSettings settings;

    const QVariantList rules = settings.splitRules();
    QCOMPARE(rules.size(), expected.size());
    QCOMPARE(settings.splitRuleCount(), int(expected.size()));
    QSet<QString> ids;
    for (int i = 0; i < rules.size(); ++i) {
        QVariantMap actual = rules.at(i).toMap();
        QVariantMap wanted = expected.at(i).toMap();
        // The id is taken out of both maps so that the remaining members can be compared exactly.
        const QString id = actual.take(u"id"_s).toString();
        const QString wantedId = wanted.take(u"id"_s).toString();
        if (wantedId == freshId)
            QVERIFY2(isRuleId(id), qPrintable(id));
        else
            QCOMPARE(id, wantedId);
        ids.insert(id);
        QCOMPARE(actual, wanted);
    }
    // All ids, fresh or kept, must be distinct.
    QCOMPARE(ids.size(), rules.size());

    // Written back, so the next start finds the same rules under the same ids.
    QCOMPARE(SettingsSandbox::read(u"ui/splitRules"_s).toList(), rules);
    QCOMPARE(AppSettings().splitRules(), rules);
}

void TestAppSettings::survivesACorruptStore_data()
{
    QTest::addColumn<QByteArray>("garbage");

    // The length is given explicitly because the literal contains a NUL byte that would otherwise
    // end it.
    QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe[\x01\n=\n\xc3(", 10);
    QTest::newRow("broken sections and values")
            << QByteArray("[ui\nsplitRules=@Variant(\\0\\0\\0\\x7f)\n[\ntransport\n=x\n");
    // The rule list is stored as plain text instead of a list of maps.
    QTest::newRow("rule list edited by hand") << QByteArray("[ui]\nsplitRules=game.exe, 42\n");
}

void TestAppSettings::survivesACorruptStore()
{
    QFETCH(QByteArray, garbage);
    const QVariantList rules { rule(u"1"_s, u"app"_s, u"game.exe"_s, u"direct"_s),
                               rule(u"2"_s, u"domain"_s, u"example.com"_s, u"vpn"_s) };
    SettingsSandbox::write({ { u"ui/transport"_s, u"reality"_s }, { u"ui/splitRules"_s, rules } });
    QFile file(SettingsSandbox::storeFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Keeps the bytes of a correctly written store so they can be wrapped in noise.
    const QByteArray valid = file.readAll();
    file.close();
    // Noise before the valid part and after it, as a hand edit or a torn write leaves it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(garbage + "\n" + valid + "\n\x01\xff\xfe\n");
    file.close();

    const AppSettings settings;

    // The valid lines inside the noise must still be found.
    QCOMPARE(settings.transport(), u"reality"_s);
    QCOMPARE(settings.splitRules(), rules);
}

void TestAppSettings::settersNormaliseAndWriteOnlyChanges_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("notifications");
    QTest::addColumn<QVariantMap>("storedAfter");

    const QVariantMap none;
    // Columns: the property, the value set, the value read back, the notify count and what ends up
    // in the store.
    QTest::newRow("dark theme off") << none << "darkTheme"_ba << QVariant(false) << QVariant(false)
                                    << 1 << QVariantMap { { u"ui/darkTheme"_s, false } };
    QTest::newRow("dark theme already on")
            << none << "darkTheme"_ba << QVariant(true) << QVariant(true) << 0 << none;
    QTest::newRow("whitelist on") << none << "whitelist"_ba << QVariant(true) << QVariant(true) << 1
                                  << QVariantMap { { u"ui/whitelist"_s, true } };
    QTest::newRow("connect at start on")
            << none << "connectAtStart"_ba << QVariant(true) << QVariant(true) << 1
            << QVariantMap { { u"ui/connectAtStart"_s, true } };
    QTest::newRow("games on") << none << "games"_ba << QVariant(true) << QVariant(true) << 1
                              << QVariantMap { { u"ui/games"_s, true } };
    QTest::newRow("games already off")
            << none << "games"_ba << QVariant(false) << QVariant(false) << 0 << none;
    QTest::newRow("reality") << none << "transport"_ba << QVariant(u"reality"_s)
                             << QVariant(u"reality"_s) << 1
                             << QVariantMap { { u"ui/transport"_s, u"reality"_s } };
    // "Reality" normalises to tls, which is already the value, so nothing is notified or written.
    QTest::newRow("Reality is not reality")
            << none << "transport"_ba << QVariant(u"Reality"_s) << QVariant(u"tls"_s) << 0 << none;
    QTest::newRow("tls again") << none << "transport"_ba << QVariant(u"tls"_s) << QVariant(u"tls"_s)
                               << 0 << none;
    // The stored value is reality; REALITY normalises to tls, which differs, so it is written.
    QTest::newRow("unknown transport falls back to tls")
            << QVariantMap { { u"ui/transport"_s, u"reality"_s } } << "transport"_ba
            << QVariant(u"REALITY"_s) << QVariant(u"tls"_s) << 1
            << QVariantMap { { u"ui/transport"_s, u"tls"_s } };
    QTest::newRow("direct") << none << "splitDefaultRoute"_ba << QVariant(u"direct"_s)
                            << QVariant(u"direct"_s) << 1
                            << QVariantMap { { u"ui/splitDefaultRoute"_s, u"direct"_s } };
    QTest::newRow("DIRECT is vpn") << none << "splitDefaultRoute"_ba << QVariant(u"DIRECT"_s)
                                   << QVariant(u"vpn"_s) << 0 << none;
    QTest::newRow("ru") << none << "language"_ba << QVariant(u"ru"_s) << QVariant(u"ru"_s) << 1
                        << QVariantMap { { u"ui/language"_s, u"ru"_s } };
    // de normalises to en, which is already current, so there is no change.
    QTest::newRow("unknown language while en")
            << none << "language"_ba << QVariant(u"de"_s) << QVariant(u"en"_s) << 0 << none;
    // With ru stored, RU is unknown and becomes en, which is a real change and is written.
    QTest::newRow("unknown language while ru")
            << QVariantMap { { u"ui/language"_s, u"ru"_s } } << "language"_ba << QVariant(u"RU"_s)
            << QVariant(u"en"_s) << 1 << QVariantMap { { u"ui/language"_s, u"en"_s } };
}

void TestAppSettings::settersNormaliseAndWriteOnlyChanges()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, argument);
    QFETCH(QVariant, expected);
    QFETCH(int, notifications);
    QFETCH(QVariantMap, storedAfter);
    SettingsSandbox::write(stored);
    AppSettings settings;
    // Finds the notify signal of the named property, so a single spy setup serves every property.
    const QMetaProperty meta =
            settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
    QSignalSpy notified(&settings, meta.notifySignal());
    // The store is emptied after loading, so afterwards it holds only what the setter writes; the
    // object keeps its loaded values in memory.
    m_sandbox.reset();

    // setProperty returns true only because each named property exists and is writable.
    QVERIFY(settings.setProperty(property, argument));

    QCOMPARE(settings.property(property), expected);
    QCOMPARE(notified.size(), notifications);
    const QVariantMap after = SettingsSandbox::contents();
    QCOMPARE(after.keys(), storedAfter.keys());
    for (auto it = storedAfter.cbegin(); it != storedAfter.cend(); ++it)
        QCOMPARE(after.value(it.key()).toString(), it.value().toString());
}

void TestAppSettings::toggleThemeFlipsAndWrites()
{
    AppSettings settings;
    QSignalSpy themeChanged(&settings, &AppSettings::themeChanged);

    // The default theme is dark, so the first toggle turns it off and stores false.
    settings.toggleTheme();
    QCOMPARE(settings.darkTheme(), false);
    QCOMPARE(SettingsSandbox::read(u"ui/darkTheme"_s).toBool(), false);
    settings.toggleTheme();

    QCOMPARE(settings.darkTheme(), true);
    QCOMPARE(themeChanged.size(), 2);
    QCOMPARE(SettingsSandbox::read(u"ui/darkTheme"_s).toBool(), true);
}

void TestAppSettings::addSplitRule_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QStringList>("stored");

    // A rule added first in some rows, to test duplicates against it.
    const QStringList exampleDomain { u"domain"_s, u"example.com"_s, u"vpn"_s };
    QTest::newRow("domain trimmed of blanks")
            << QStringList() << u"domain"_s << u"  example.com \t"_s << u"direct"_s << true
            << QStringList { u"domain"_s, u"example.com"_s, u"direct"_s };
    QTest::newRow("letter case kept") << QStringList() << u"app"_s << u"Game.EXE"_s << u"vpn"_s
                                      << true << QStringList { u"app"_s, u"Game.EXE"_s, u"vpn"_s };
    // Duplicates are matched on type and trimmed value, ignoring letter case and route, so this
    // rule is refused.
    QTest::newRow("same domain in other letter case and route")
            << exampleDomain << u"domain"_s << u" EXAMPLE.com"_s << u"direct"_s << false
            << QStringList();
    // The same text under another type is a different target and is accepted.
    QTest::newRow("same text as an app")
            << exampleDomain << u"app"_s << u"example.com"_s << u"vpn"_s << true
            << QStringList { u"app"_s, u"example.com"_s, u"vpn"_s };
    // Unlike loading, the setter maps an unknown type and route to app and vpn instead of
    // refusing.
    QTest::newRow("unknown type and route become app and vpn")
            << QStringList() << u"Domain"_s << u"game.exe"_s << u"Direct"_s << true
            << QStringList { u"app"_s, u"game.exe"_s, u"vpn"_s };
    // A value that is blank after trimming is refused.
    QTest::newRow("blanks only") << QStringList() << u"domain"_s << u" \t\n "_s << u"vpn"_s << false
                                 << QStringList();
    QTest::newRow("empty") << QStringList() << u"app"_s << QString() << u"vpn"_s << false
                           << QStringList();
}

void TestAppSettings::addSplitRule()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, route);
    QFETCH(bool, added);
    QFETCH(QStringList, stored);
    AppSettings settings;
    if (!existing.isEmpty())
        QVERIFY(settings.addSplitRule(existing.at(0), existing.at(1), existing.at(2)));
    const int before = settings.splitRuleCount();
    QSignalSpy rulesChanged(&settings, &AppSettings::splitRulesChanged);

    QCOMPARE(settings.addSplitRule(type, value, route), added);

    QCOMPARE(rulesChanged.size(), added ? 1 : 0);
    QCOMPARE(settings.splitRuleCount(), before + (added ? 1 : 0));
    // The store must match the in-memory list whether or not a rule was added.
    QCOMPARE(SettingsSandbox::read(u"ui/splitRules"_s).toList(), settings.splitRules());
    if (!added)
        return;
    const QVariantMap newest = settings.splitRules().constLast().toMap();
    // A new rule has exactly these four members, listed in sorted key order.
    QCOMPARE(newest.keys(), (QStringList { u"id"_s, u"route"_s, u"type"_s, u"value"_s }));
    QVERIFY(isRuleId(newest.value(u"id"_s).toString()));
    QCOMPARE(newest.value(u"type"_s).toString(), stored.at(0));
    QCOMPARE(newest.value(u"value"_s).toString(), stored.at(1));
    QCOMPARE(newest.value(u"route"_s).toString(), stored.at(2));
}

void TestAppSettings::removeAndRerouteById_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<int>("notifications");

    // The three rules every row starts with, in order, and their routes.
    const QStringList all { u"a.exe"_s, u"example.com"_s, u"b.exe"_s };
    const QStringList routes { u"vpn"_s, u"direct"_s, u"vpn"_s };
    QTest::newRow("remove the middle rule")
            << u"remove"_s << u"middle"_s << QString() << QStringList { u"a.exe"_s, u"b.exe"_s }
            << QStringList { u"vpn"_s, u"vpn"_s } << 1;
    // An id that no rule has changes nothing and emits no signal.
    QTest::newRow("remove an unknown id")
            << u"remove"_s << u"unknown"_s << QString() << all << routes << 0;
    QTest::newRow("remove an empty id")
            << u"remove"_s << u"empty"_s << QString() << all << routes << 0;
    QTest::newRow("route the middle rule through the tunnel")
            << u"route"_s << u"middle"_s << u"vpn"_s << all
            << QStringList { u"vpn"_s, u"vpn"_s, u"vpn"_s } << 1;
    // Setting the route a rule already has is not a change.
    QTest::newRow("route the middle rule where it already goes")
            << u"route"_s << u"middle"_s << u"direct"_s << all << routes << 0;
    // Letter case matters, so "Direct" is unknown and becomes vpn, which changes the middle rule.
    QTest::newRow("unknown route means vpn") << u"route"_s << u"middle"_s << u"Direct"_s << all
                                             << QStringList { u"vpn"_s, u"vpn"_s, u"vpn"_s } << 1;
    QTest::newRow("route an unknown id")
            << u"route"_s << u"unknown"_s << u"direct"_s << all << routes << 0;
}

void TestAppSettings::removeAndRerouteById()
{
    QFETCH(QString, operation);
    QFETCH(QString, target);
    QFETCH(QString, route);
    QFETCH(QStringList, values);
    QFETCH(QStringList, routes);
    QFETCH(int, notifications);
    AppSettings settings;
    QVERIFY(settings.addSplitRule(u"app"_s, u"a.exe"_s, u"vpn"_s));
    QVERIFY(settings.addSplitRule(u"domain"_s, u"example.com"_s, u"direct"_s));
    QVERIFY(settings.addSplitRule(u"app"_s, u"b.exe"_s, u"vpn"_s));
    const QStringList idsBefore = field(settings.splitRules(), u"id"_s);
    // "middle" uses the real id of the second rule, so removing or rerouting it must not touch the
    // others.
    const QString id = target == "middle"_L1 ? idsBefore.at(1)
            : target == "unknown"_L1         ? u"00000000-0000-0000-0000-000000000000"_s
                                             : QString();
    QSignalSpy rulesChanged(&settings, &AppSettings::splitRulesChanged);

    if (operation == "remove"_L1)
        settings.removeSplitRule(id);
    else
        settings.setSplitRuleRoute(id, route);

    const QVariantList rules = settings.splitRules();
    QCOMPARE(field(rules, u"value"_s), values);
    QCOMPARE(field(rules, u"route"_s), routes);
    QCOMPARE(rulesChanged.size(), notifications);
    // Neither operation renames an id: every remaining id was there before.
    for (const QString &kept : field(rules, u"id"_s))
        QVERIFY(idsBefore.contains(kept));
    QCOMPARE(SettingsSandbox::read(u"ui/splitRules"_s).toList(), rules);
}

// Setting true twice emits only once, and the entry is written with an Exec line that quotes the
// binary path. A fresh AppSettings reads the state from the entry. Setting false removes the file.
void TestAppSettings::autostartRoundTrip()
{
#ifndef Q_OS_LINUX
    // Outside Linux, the test is skipped rather than touching the real user's autostart.
    QSKIP("the autostart entry of this platform belongs to the real user");
#endif
    AppSettings settings;
    QCOMPARE(settings.autostart(), false);
    QSignalSpy autostartChanged(&settings, &AppSettings::autostartChanged);

    settings.setAutostart(true);
    settings.setAutostart(true);

    QCOMPARE(settings.autostart(), true);
    QCOMPARE(autostartChanged.size(), 1);
    QFile entry(m_sandbox.autostartEntry());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
    // The Exec line quotes the program path and adds --minimized.
    const QString exec =
            u"Exec=\""_s + QCoreApplication::applicationFilePath() + u"\" --minimized"_s;
    QVERIFY2(lines.contains(exec), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(u"[Desktop Entry]"_s));
    QVERIFY(lines.contains(u"Type=Application"_s));
    QCOMPARE(AppSettings().autostart(), true);

    settings.setAutostart(false);

    QCOMPARE(settings.autostart(), false);
    QCOMPARE(autostartChanged.size(), 2);
    QVERIFY(!QFile::exists(m_sandbox.autostartEntry()));
    QCOMPARE(AppSettings().autostart(), false);
}

// Any file at the entry path counts as enabled, even one pointing at another program.
void TestAppSettings::autostartReadsAnyEntryAtStart()
{
#ifndef Q_OS_LINUX
    QSKIP("the autostart entry of this platform belongs to the real user");
#endif
    QVERIFY(QDir().mkpath(m_sandbox.configHome() + u"/autostart"_s));
    QFile entry(m_sandbox.autostartEntry());
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nExec=/somewhere/else\n");
    entry.close();

    QCOMPARE(AppSettings().autostart(), true);
}

void TestAppSettings::autostartReportsAFailedWrite()
{
#ifndef Q_OS_LINUX
    QSKIP("the autostart entry of this platform belongs to the real user");
#endif
    // A plain file where the autostart folder belongs makes the entry impossible to write.
    QVERIFY(QDir().mkpath(m_sandbox.configHome()));
    // A file named autostart stops the folder from being created, so the entry cannot be written.
    QFile blocker(m_sandbox.configHome() + u"/autostart"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppSettings settings;
    QSignalSpy autostartChanged(&settings, &AppSettings::autostartChanged);

    settings.setAutostart(true);

    // The failed write leaves autostart false, yet one change notification is still expected.
    QCOMPARE(settings.autostart(), false);
    QCOMPARE(autostartChanged.size(), 1);
}

void TestAppSettings::keepsTheSettingsFilePrivate_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("used");
    // used means the file is read and written. needsRoot rows skip unless running as root, because
    // they change a file's owner.
    QTest::addColumn<bool>("needsRoot");

    QTest::newRow("first start") << u"nothing"_s << true << false;
    QTest::newRow("a file open to everyone") << u"open to all"_s << true << false;
    QTest::newRow("a link to the user's own file") << u"own link"_s << true << false;
    QTest::newRow("a link into another user's files") << u"foreign link"_s << false << true;
    QTest::newRow("another user's file in place") << u"foreign file"_s << false << true;
    QTest::newRow("a named pipe in its place") << u"fifo"_s << false << false;
    QTest::newRow("a file larger than any the program writes") << u"huge"_s << false << false;
}

void TestAppSettings::keepsTheSettingsFilePrivate()
{
    QFETCH(QString, place);
    QFETCH(bool, used);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("making a file of another user needs root");
    // Owner given to files that must belong to someone other than the test user.
    constexpr uid_t otherUser = 65534;
    const QString path = SettingsSandbox::storeFile();
    const QString folder = QFileInfo(path).absolutePath();
    const QString elsewhere = m_sandbox.configHome() + u"/elsewhere"_s;
    const QString target = elsewhere + u"/ToviVPN.conf"_s;
    // The guard runs on every exit, including a skip or a failed check.
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(path); // a link or a pipe must not reach the next test's store
        QDir(elsewhere).removeRecursively();
    });
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(elsewhere));
    // Every row starts with no store file at all.
    QFile::remove(path);
    const QByteArray choices = "[ui]\ntransport=reality\n";
    const auto writeFile = [](const QString &name, const QByteArray &bytes) {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QString examined = path; // the file whose bytes must stay when it is not used
    // A file readable by everyone is still used, but is expected to end up as 0600 inside a 0700
    // folder.
    if (place == u"open to all"_s) {
        QVERIFY(writeFile(path, choices));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (place == u"own link"_s || place == u"foreign link"_s) {
        QVERIFY(writeFile(target, choices));
        if (place == u"foreign link"_s) {
            QVERIFY(::chown(QFile::encodeName(target).constData(), otherUser, otherUser) == 0);
            QVERIFY(::chown(QFile::encodeName(elsewhere).constData(), otherUser, otherUser) == 0);
        }
        // The store path becomes a symbolic link, and the file it points at is what gets examined.
        QVERIFY(QFile::link(target, path));
        examined = target;
    } else if (place == u"foreign file"_s) {
        QVERIFY(writeFile(path, choices));
        QVERIFY(::chown(QFile::encodeName(path).constData(), otherUser, otherUser) == 0);
    } else if (place == u"fifo"_s) {
        // A named pipe could block a read, and it is expected to be left unused.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (place == u"huge"_s) {
        // maxStoreBytes of padding plus the choice line puts the file over the size limit.
        QByteArray huge = choices;
        huge.append(AppSettings::maxStoreBytes, '#');
        QVERIFY(writeFile(path, huge));
    }
    QByteArray before;
    // Records the file's bytes so a refused file can be checked for being left unchanged.
    if (place != u"fifo"_s && place != u"nothing"_s) {
        QFile file(examined);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }

    // A refused file must produce this warning; QTest fails the test if an ignored message never
    // appears.
    if (!used)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^AppSettings: not using the settings file "_s));
    {
        AppSettings settings;
        QCOMPARE(settings.isPersistent(), used);
        // reality can be read only when the file is used and actually existed; otherwise the
        // default tls applies.
        QCOMPARE(settings.transport(), used && place != u"nothing"_s ? u"reality"_s : u"tls"_s);
        settings.setDarkTheme(false);
        // Changes two values so that a used store gets written and an unused one would show any
        // stray write.
        settings.setTransport(settings.transport() == u"tls"_s ? u"reality"_s : u"tls"_s);
    }

    // The link itself must stay a link and not be replaced by a regular file.
    if (place == u"own link"_s || place == u"foreign link"_s)
        QVERIFY(QFileInfo(path).isSymLink());
    if (!used) {
        if (!before.isEmpty()) {
            QFile file(examined);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
        return;
    }
    QCOMPARE(QSettings(examined, QSettings::IniFormat).value(u"ui/darkTheme"_s).toBool(), false);
    struct stat info
    {
    };
    QVERIFY(::stat(QFile::encodeName(examined).constData(), &info) == 0);
    // Only the owner may read or write the file, and only the owner may enter the folder.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
}

// A file of junk that is small enough to be read is repaired once, not at every start.
void TestAppSettings::repairsAJunkFileOnce()
{
    const QString path = SettingsSandbox::storeFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A fixed seed makes the junk the same on every run.
    QRandomGenerator random(21);
    // Characters from INI syntax, so the junk looks like broken sections and keys. sizeof minus 1
    // leaves out the terminating NUL.
    static const char alphabet[] = "ab=[]/\\@\"\n ,;()#0";
    QByteArray junk(200 * 1024, ' ');
    for (char &c : junk)
        c = alphabet[random.bounded(int(sizeof alphabet - 1))];
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[ui]\ntransport=reality\n" + junk);
    }
    // The inode number is part of the snapshot, so a file rewritten with identical bytes still
    // counts as a change.
    const auto snapshot = [&path] {
        QFile file(path);
        struct stat info
        {
        };
        ::stat(QFile::encodeName(path).constData(), &info);
        return file.open(QIODevice::ReadOnly)
                ? QByteArray::number(qulonglong(info.st_ino)) + ':' + file.readAll()
                : QByteArray();
    };

    // The first load is allowed to repair the file.
    AppSettings().transport();
    const QByteArray afterFirst = snapshot();
    QCOMPARE(AppSettings().transport(), u"reality"_s);
    // The second load must leave both content and inode exactly as the first repair left them.
    QCOMPARE(snapshot(), afterFirst);
}

// The size limit leaves room for far more rules than anyone keeps.
void TestAppSettings::usesAFileOfAThousandRules()
{
    QVariantList rules;
    for (int i = 0; i < 1000; ++i)
        rules.append(rule(newRuleIdForTest(), u"domain"_s, u"some-site-%1.example.com"_s.arg(i),
                          u"direct"_s));
    SettingsSandbox::write({ { u"ui/splitRules"_s, rules } });
    // The file holds more than a quarter of the size limit, yet it must still be read in full.
    QVERIFY(QFileInfo(SettingsSandbox::storeFile()).size() > AppSettings::maxStoreBytes / 4);

    QCOMPARE(AppSettings().splitRules(), rules);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
