/*
 * Holds the user's preferences as properties backed by a settings store. The constructor reads
 * each value with a default and puts invalid stored values right. Each setter normalises its
 * input, returns early when nothing changes, writes through store() and emits its signal. Split
 * rules are a list of maps with id, type, value and route, which the rule methods edit and
 * storeRules() writes back. Without a store, the defaults are used and nothing is written.
 */
#include "settings/appsettings.h"

#include "settings/autostart.h"
#include "settings/stringtable.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString darkThemeKey = u"ui/darkTheme"_s;
const QString connectAtStartKey = u"ui/connectAtStart"_s;
const QString whitelistKey = u"ui/whitelist"_s;
const QString gamesKey = u"ui/games"_s;
const QString transportKey = u"ui/transport"_s;
const QString splitDefaultRouteKey = u"ui/splitDefaultRoute"_s;
const QString splitRulesKey = u"ui/splitRules"_s;
const QString languageKey = u"ui/language"_s;

const QString idField = u"id"_s;
const QString typeField = u"type"_s;
const QString valueField = u"value"_s;
const QString routeField = u"route"_s;

// The is… checks accept only the exact lower-case names; the normalised… functions below turn any
// other text into a default (tls, vpn, app, en).
bool isTransport(const QString &text)
{
    return text == "tls"_L1 || text == "reality"_L1;
}

bool isRoute(const QString &text)
{
    return text == "vpn"_L1 || text == "direct"_L1;
}

bool isRuleType(const QString &text)
{
    return text == "app"_L1 || text == "domain"_L1;
}

bool isLanguage(const QString &text)
{
    return text == "ru"_L1 || text == "en"_L1;
}

QString normalisedTransport(const QString &text)
{
    return text == "reality"_L1 ? u"reality"_s : u"tls"_s;
}

QString normalisedRoute(const QString &text)
{
    return text == "direct"_L1 ? u"direct"_s : u"vpn"_s;
}

QString normalisedRuleType(const QString &text)
{
    return text == "domain"_L1 ? u"domain"_s : u"app"_s;
}

QString normalisedLanguage(const QString &text)
{
    return text == "ru"_L1 ? u"ru"_s : u"en"_s;
}

// QLocale() is the system locale as long as the program sets no other default.
QString localeLanguage()
{
    return QLocale().language() == QLocale::Russian ? u"ru"_s : u"en"_s;
}

QString newRuleId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Drops rules that cannot be carried out and gives every kept rule its own id; keys
// that this build does not know stay in the record.
QVariantList sanitisedRules(const QVariantList &stored)
{
    QVariantList kept;
    QSet<QString> usedIds;
    for (const QVariant &element : stored) {
        // A stored entry that is not a map gives an empty map, which fails the type check and is
        // dropped.
        QVariantMap rule = element.toMap();
        const QString value = rule.value(valueField).toString().trimmed();
        if (!isRuleType(rule.value(typeField).toString()) || value.isEmpty() ||
            !isRoute(rule.value(routeField).toString()))
            continue;
        // The trimmed value replaces the stored one, so " example.com " is kept as "example.com".
        rule.insert(valueField, value);
        // A repeated id would make removing or re-routing one rule hit the other.
        QString id = rule.value(idField).toString();
        // The first rule with a given id keeps it; each later rule with the same id gets a new
        // one.
        if (id.isEmpty() || usedIds.contains(id))
            id = newRuleId();
        usedIds.insert(id);
        rule.insert(idField, id);
        kept.append(rule);
    }
    return kept;
}

int indexOfRule(const QVariantList &rules, const QString &id)
{
    for (int i = 0; i < rules.size(); ++i) {
        if (rules.at(i).toMap().value(idField).toString() == id)
            return i;
    }
    return -1;
}

// Duplicate test for adding: the same type and a value equal ignoring case, whatever the route, so
// "Example.com" blocks a second domain rule for "example.com".
bool hasRuleFor(const QVariantList &rules, const QString &type, const QString &value)
{
    for (const QVariant &element : rules) {
        const QVariantMap rule = element.toMap();
        if (rule.value(typeField).toString() == type &&
            rule.value(valueField).toString().compare(value, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
    , m_store(openStore())
{
    // Each value falls back to its default when the store is missing or lacks the key; autostart
    // is read from the system, not from the store.
    m_darkTheme = stored(darkThemeKey, true).toBool();
    m_autostart = Autostart::isRegistered();
    m_connectAtStart = stored(connectAtStartKey, false).toBool();
    m_whitelist = stored(whitelistKey, false).toBool();
    m_games = stored(gamesKey, false).toBool();
    m_transport = stored(transportKey, u"tls"_s).toString();
    m_splitDefaultRoute = stored(splitDefaultRouteKey, u"vpn"_s).toString();
    // The raw stored rules are kept aside so that the sanitised list can be compared with them
    // below.
    const QVariantList rules = storedRules();
    // With no stored language the system locale decides: Russian gives "ru", anything else gives
    // "en".
    m_language = stored(languageKey, localeLanguage()).toString();

    // An invalid stored route is replaced and written back; setValue alone does not sync, and the
    // sync below covers it.
    if (!isRoute(m_splitDefaultRoute)) {
        m_splitDefaultRoute = u"vpn"_s;
        if (m_store)
            m_store->setValue(splitDefaultRouteKey, m_splitDefaultRoute);
    }
    m_splitRules = sanitisedRules(rules);
    if (m_store) {
        // The rules are rewritten only when sanitising changed them, for example by dropping a
        // rule or giving one a new id.
        if (storedRules() != m_splitRules)
            m_store->setValue(splitRulesKey, m_splitRules);
        m_store->sync();
    }

    // Only in memory: the stored choice stays as it was until the user picks a language.
    if (!isLanguage(m_language))
        m_language = u"en"_s;
    if (!isTransport(m_transport)) {
        m_transport = u"tls"_s;
        store(transportKey, m_transport);
    }
}

AppSettings::~AppSettings() = default;

QVariantMap AppSettings::t() const
{
    return StringTable::forLanguage(m_language);
}

QString AppSettings::symbolFont() const
{
    // The static local picks the font once per process from the installed families, so every
    // instance returns the same choice.
    static const QString chosen = Palette::symbolFontFrom(QFontDatabase::families());
    return chosen;
}

void AppSettings::setDarkTheme(bool dark)
{
    if (dark == m_darkTheme)
        return;
    m_darkTheme = dark;
    store(darkThemeKey, dark);
    emit themeChanged();
}

void AppSettings::toggleTheme()
{
    setDarkTheme(!m_darkTheme);
}

void AppSettings::setAutostart(bool enabled)
{
    if (enabled == m_autostart)
        return;
    if (enabled)
        Autostart::registerProgram(QCoreApplication::applicationFilePath());
    else
        Autostart::unregister();
    // Shows what the system now holds, so a failed write does not pass for done; the
    // signal still goes out, so that a switch which flipped itself falls back.
    m_autostart = Autostart::isRegistered();
    emit autostartChanged();
}

void AppSettings::setConnectAtStart(bool enabled)
{
    if (enabled == m_connectAtStart)
        return;
    m_connectAtStart = enabled;
    store(connectAtStartKey, enabled);
    emit connectAtStartChanged();
}

void AppSettings::setWhitelist(bool enabled)
{
    if (enabled == m_whitelist)
        return;
    m_whitelist = enabled;
    store(whitelistKey, enabled);
    emit whitelistChanged();
}

void AppSettings::setGames(bool enabled)
{
    if (enabled == m_games)
        return;
    m_games = enabled;
    store(gamesKey, enabled);
    emit gamesChanged();
}

void AppSettings::setTransport(const QString &transport)
{
    // Normalising first makes setTransport("foo") do nothing while on tls: "foo" becomes "tls",
    // which equals the current value.
    const QString normalised = normalisedTransport(transport);
    if (normalised == m_transport)
        return;
    m_transport = normalised;
    store(transportKey, normalised);
    emit transportChanged();
}

void AppSettings::setSplitDefaultRoute(const QString &route)
{
    const QString normalised = normalisedRoute(route);
    if (normalised == m_splitDefaultRoute)
        return;
    m_splitDefaultRoute = normalised;
    store(splitDefaultRouteKey, normalised);
    emit splitDefaultRouteChanged();
}

bool AppSettings::addSplitRule(const QString &type, const QString &value, const QString &route)
{
    // Any type other than "domain" is taken as "app", and the route falls back to "vpn" the same
    // way.
    const QString ruleType = normalisedRuleType(type);
    const QString target = value.trimmed();
    // false means nothing was added: the trimmed value was empty, or hasRuleFor found a duplicate.
    if (target.isEmpty() || hasRuleFor(m_splitRules, ruleType, target))
        return false;
    m_splitRules.append(QVariantMap {
            { idField, newRuleId() },
            { typeField, ruleType },
            { valueField, target },
            { routeField, normalisedRoute(route) },
    });
    storeRules();
    return true;
}

void AppSettings::removeSplitRule(const QString &id)
{
    if (id.isEmpty())
        return;
    const int index = indexOfRule(m_splitRules, id);
    if (index < 0)
        return;
    m_splitRules.removeAt(index);
    storeRules();
}

void AppSettings::setSplitRuleRoute(const QString &id, const QString &route)
{
    const QString normalised = normalisedRoute(route);
    const int index = indexOfRule(m_splitRules, id);
    if (index < 0)
        return;
    QVariantMap rule = m_splitRules.at(index).toMap();
    // An unchanged route returns before storeRules, so there is no write and no splitRulesChanged
    // signal.
    if (rule.value(routeField).toString() == normalised)
        return;
    rule.insert(routeField, normalised);
    // The map is a copy taken out of the list, so it must be put back for the change to hold.
    m_splitRules[index] = rule;
    storeRules();
}

void AppSettings::setLanguage(const QString &language)
{
    const QString normalised = normalisedLanguage(language);
    if (normalised == m_language)
        return;
    m_language = normalised;
    store(languageKey, normalised);
    emit languageChanged();
}

QVariant AppSettings::stored(const QString &key, const QVariant &fallback) const
{
    return m_store ? m_store->value(key, fallback) : fallback;
}

void AppSettings::store(const QString &key, const QVariant &value)
{
    if (!m_store)
        return;
    m_store->setValue(key, value);
    m_store->sync();
}

QVariantList AppSettings::storedRules() const
{
    const QVariant rules = stored(splitRulesKey);
    if (!rules.isValid())
        return {};
    // A list of one rule, edited by hand, can come back as the lone rule itself.
    if (rules.typeId() == QMetaType::QVariantMap)
        return { rules };
    return rules.toList();
}

void AppSettings::storeRules()
{
    // The signal goes out even when there is no store, so the view still follows edits made in
    // memory.
    store(splitRulesKey, m_splitRules);
    emit splitRulesChanged();
}
