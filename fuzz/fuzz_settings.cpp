// The settings file as a hostile or broken file on disk: the input is the whole file.
// Loading it, changing a few choices and loading it again must neither crash nor lose
// the rules the first load kept.
#include "fuzzsupport.h"

#include "settings/appsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The fields of each rule the program acts on, in order.
QStringList ruleSummary(const QVariantList &rules)
{
    QStringList summary;
    for (const QVariant &element : rules) {
        const QVariantMap rule = element.toMap();
        for (const char *field : { "id", "type", "value", "route" })
            summary += rule.value(QLatin1StringView(field)).toString();
    }
    return summary;
}

void readEverything(const AppSettings &settings)
{
    settings.darkTheme();
    settings.whitelist();
    settings.games();
    settings.transport().size();
    settings.splitDefaultRoute().size();
    ruleSummary(settings.splitRules());
    settings.t().size();
    settings.fg();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sandbox = FuzzSupport::sandbox();
    FuzzSupport::ensureApplication();

    // A folder per input: the settings store caches files by path, and a file rewritten
    // within the same second and size could otherwise be read from that cache.
    static quint64 counter = 0;
    const QString folder = sandbox + u"/settings/"_s + QString::number(++counter);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    const QString fileName = QSettings(u"Tovi"_s, u"ToviVPN"_s).fileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    QStringList keptRules;
    {
        AppSettings settings;
        readEverything(settings);
        keptRules = ruleSummary(settings.splitRules());
        const QVariantList rules = settings.splitRules();
        if (!rules.isEmpty()) {
            const QString id = rules.constFirst().toMap().value(u"id"_s).toString();
            settings.setSplitRuleRoute(id, u"direct"_s);
            settings.setSplitRuleRoute(id, u"vpn"_s);
        }
        settings.setLanguage(settings.language() == "ru"_L1 ? u"en"_s : u"ru"_s);
        settings.toggleTheme();
        settings.setTransport(u"reality"_s);
        if (settings.addSplitRule(u"domain"_s, u"fuzz.example"_s, u"direct"_s)) {
            const QVariantList added = settings.splitRules();
            settings.removeSplitRule(added.constLast().toMap().value(u"id"_s).toString());
        }
        keptRules = ruleSummary(settings.splitRules());
    }
    {
        AppSettings again;
        readEverything(again);
        if (ruleSummary(again.splitRules()) != keptRules) {
            std::fprintf(stderr, "split rules changed between two loads\nbefore: %s\nafter: %s\n",
                         qPrintable(keptRules.join(u'|')),
                         qPrintable(ruleSummary(again.splitRules()).join(u'|')));
            std::abort();
        }
    }
    QDir(folder).removeRecursively();
    return 0;
}
