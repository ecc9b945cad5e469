/*
 * Holds each interface text as a row of key, English and Russian, and turns one column of those
 * rows into a key-to-text map. english() and russian() each build their map on their first call
 * and hand back that same map on every later call; forLanguage picks one of the two by language
 * code. Callers look texts up by key, so a key absent from the rows has no entry in either map.
 */
#include "settings/stringtable.h"

using namespace Qt::StringLiterals;

namespace StringTable {
namespace {

// Keeping both translations in one row puts them side by side for every key, so a missing or
// mismatched translation shows up in the same line.
struct Row
{
    // Used as the map key and read as Latin-1, so it must stay plain ASCII to come out exactly as
    // written.
    const char *key;
    // Read as UTF-8, since several texts carry characters beyond ASCII, such as the ellipsis,
    // dashes and arrows.
    const char *english;
    // Cyrillic text in UTF-8, converted the same way as the English column.
    const char *russian;
};

// clang-format off
const Row rows[] = {
    {"loginTitle", "Welcome to ToviVPN", "Добро пожаловать в ToviVPN"},
    {"loginSubtitle", "Sign in to continue", "Войдите, чтобы продолжить"},
    {"expiresIn", "Expires in", "Истекает через"},
    {"waitingBrowser", "Waiting for browser sign-in…", "Ожидание входа в браузере…"},
    {"signIn", "Sign in", "Войти"},
    {"cancel", "Cancel", "Отмена"},
    {"tryAgain", "Try again", "Повторить попытку"},
    {"statusProtected", "Protected", "Защищено"},
    {"statusConnecting", "Connecting…", "Подключение…"},
    {"statusReconnecting", "Reconnecting", "Переподключение"},
    {"statusNotConnected", "Not connected", "Не подключено"},
    {"transportFallback", "backup route · games may not work", "резервный маршрут · игры могут не работать"},
    {"connect", "Connect", "Подключиться"},
    {"disconnect", "Disconnect", "Отключиться"},
    {"pleaseWait", "Please wait…", "Подождите…"},
    {"session", "Session", "Сеанс"},
    {"speed", "Speed", "Скорость"},
    {"ping", "Ping", "Пинг"},
    {"traffic", "Traffic", "Трафик"},
    {"node", "Node", "Узел"},
    {"settings", "Settings", "Настройки"},
    {"killSwitch", "Kill switch", "Аварийное отключение"},
    {"killSwitchNever", "Off — no blocking", "Выкл — без блокировки"},
    {"killSwitchOnConnect", "On — blocks when VPN drops", "Вкл — блокирует при разрыве VPN"},
    {"killSwitchAlways", "Always — blocks without VPN too", "Всегда — блокирует без VPN тоже"},
    {"ksOff", "Off", "Выкл"},
    {"ksOn", "On", "Вкл"},
    {"ksAlways", "Always", "Всегда"},
    {"darkTheme", "Dark theme", "Тёмная тема"},
    {"darkOn", "Dark mode is on", "Тёмная тема включена"},
    {"darkOff", "Light mode is on", "Светлая тема включена"},
    {"startWithWindows", "Start with Windows", "Запуск вместе с Windows"},
    {"startWithWindowsDesc", "Launch ToviVPN at sign-in", "Запускать ToviVPN при входе в систему"},
    {"startAtLogin", "Start at login", "Запускать при входе в систему"},
    {"startAtLoginDesc", "Starts in the background", "Запускается в фоне, без окна"},
    {"connectAtStart", "Connect at start", "Подключаться при запуске"},
    {"connectAtStartDesc", "Connects as soon as ToviVPN is ready", "Подключается, как только ToviVPN готов"},
    {"whitelist", "Russian sites direct", "Российские сайты напрямую"},
    {"whitelistDesc", "Everything else goes through the VPN", "Остальное — через VPN"},
    {"games", "Gaming mode", "Игровой режим"},
    {"gamesDesc", "Games and launchers go direct, bypassing the VPN", "Игры и лаунчеры — напрямую, минуя VPN"},
    {"transport", "Protocol", "Протокол"},
    {"transportWireguard", "WireGuard", "WireGuard"},
    {"transportReality", "Reality", "Reality"},
    {"transportDesc", "WireGuard = for games and work, Reality = more secure", "WireGuard = для игр и работы, Reality = более защищённый"},
    {"language", "Language", "Язык"},
    {"daemon", "Daemon", "Демон"},
    {"logOut", "Log out", "Выйти"},
    {"logoutTitle", "Log out of this account?", "Выйти из этого аккаунта?"},
    {"logoutC1", "The active connection will be dropped", "Активное подключение будет разорвано"},
    {"logoutC2", "The saved sign-in is deleted — you will sign in through the browser again", "Сохранённый вход удалится — понадобится войти через браузер снова"},
    {"logoutC3", "The device re-registers on the next sign-in. No subscription slot is spent", "Устройство перерегистрируется при следующем входе. Слот в подписке не тратится"},
    {"connectionFailed", "Connection failed", "Не удалось подключиться"},
    {"errorDefault", "All transports were exhausted. Check your internet connection and try again.", "Все транспорты исчерпаны. Проверьте интернет-соединение и повторите попытку."},
    {"trayOpen", "Open ToviVPN", "Открыть ToviVPN"},
    {"quit", "Quit", "Выход"},
    {"notifyConnected", "Connected", "Подключено"},
    {"notifyReconnecting", "Connection lost — reconnecting…", "Соединение потеряно — переподключение…"},
    {"notifyFailed", "Connection failed", "Сбой подключения"},
    {"noTrayNotice", "This desktop has no notification area, so ToviVPN stays in the taskbar when its window is closed.", "На этом рабочем столе нет области уведомлений, поэтому при закрытии окно ToviVPN остаётся на панели задач."},
    {"saveDiag", "Save diagnostic report", "Сохранить диагностический отчёт"},
    {"saveDiagDesc", "Saves a diagnostic zip to your Desktop", "Сохраняет ZIP-архив диагностики на рабочий стол"},
    {"saveDiagDone", "Saved to Desktop", "Сохранено на рабочий стол"},
    {"updateAvailable", "Update available", "Доступно обновление"},
    {"installUpdate", "Update", "Обновить"},
    {"installing", "Installing…", "Установка…"},
    {"downloading", "Downloading", "Загрузка"},
    {"updAvailDesc", "It downloads in the background and installs on restart", "Загружается в фоне и устанавливается при перезапуске"},
    {"restartNow", "Restart", "Перезапустить"},
    {"tabHome", "Home", "Главная"},
    {"tabStats", "Statistics", "Статистика"},
    {"tabSettings", "Settings", "Настройки"},
    {"clickToConnect", "click to connect", "нажмите, чтобы подключиться"},
    {"clickToCancel", "click to cancel", "нажмите, чтобы отменить"},
    {"ipAddress", "IP address", "IP-адрес"},
    {"autoChip", "auto", "авто"},
    {"statsSubtitle", "Last 7 days", "Последние 7 дней"},
    {"weekTraffic", "Weekly traffic", "Трафик за неделю"},
    {"protectedTime", "Protected", "Под защитой"},
    {"avgSpeed", "Average speed", "Средняя скорость"},
    {"avgPing", "Average ping", "Средний пинг"},
    {"perWeek", "this week", "за неделю"},
    {"downloadDir", "↓ download", "↓ загрузка"},
    {"toServer", "to server", "до сервера"},
    {"trafficByDay", "Traffic by day", "Трафик по дням"},
    {"noStats", "History will appear after your first connection", "История появится после первого подключения"},
    {"lastSessions", "Recent sessions", "Последние сеансы"},
    {"liveNow", "Now", "Сейчас"},
    {"todayWord", "today", "сегодня"},
    {"todayCap", "Today", "Сегодня"},
    {"yesterdayWord", "Yesterday", "Вчера"},
    {"histLocal", "History is kept locally for 90 days and is never sent anywhere.", "История хранится локально 90 дней и никуда не отправляется."},
    {"groupProtection", "Protection", "Защита"},
    {"groupTraffic", "Traffic", "Трафик"},
    {"groupApp", "Application", "Приложение"},
    {"groupMaintenance", "Maintenance", "Обслуживание"},
    {"killSwitchDesc", "Blocks internet if the VPN tunnel drops", "Блокирует интернет при разрыве VPN-туннеля"},
    {"ksOnConnect", "On connect", "При подключении"},
    {"protoDescWg", "WireGuard — for games and work", "WireGuard — для игр и работы"},
    {"protoDescReality", "Reality — more secure", "Reality — более защищённый"},
    {"splitTunnel", "Split tunneling", "Раздельное туннелирование"},
    {"splitTunnelDesc", "Choose which apps and domains use the VPN", "Выберите, какие приложения и домены используют VPN"},
    {"splitDefault", "Default route", "Маршрут по умолчанию"},
    {"splitDefaultDesc", "Traffic without a rule follows this route", "Трафик без правила идёт по этому маршруту"},
    {"splitRules", "Routing rules", "Правила маршрутизации"},
    {"splitAdd", "Add", "Добавить"},
    {"splitAddTitle", "New rule", "Новое правило"},
    {"splitAddDesc", "Choose an application or domain", "Выберите приложение или домен"},
    {"splitValue", "Application or domain", "Приложение или домен"},
    {"splitRoute", "Route", "Маршрут"},
    {"splitApplication", "Application", "Приложение"},
    {"splitDomain", "Domain", "Домен"},
    {"splitVpn", "Through VPN", "Через VPN"},
    {"splitDirect", "Directly", "Напрямую"},
    {"splitSearch", "Search rules", "Поиск правил"},
    {"splitEmpty", "No routing rules yet. Add an application or domain to create one.", "Правил маршрутизации пока нет. Добавьте приложение или домен, чтобы создать правило."},
    {"splitNoResults", "No matching rules", "Подходящих правил нет"},
    {"splitApplicationPlaceholder", "Example: game.exe or choose a running app", "Например: game.exe или выберите приложение"},
    {"splitRunningApps", "Running applications", "Запущенные приложения"},
    {"splitRunningAppsEmpty", "No open applications found", "Открытые приложения не найдены"},
    {"splitApplicationPlaceholderLinux", "Example: firefox-esr or choose a running app", "Например: firefox-esr или выберите приложение"},
    {"splitRunningAppsPartial", "Only applications from the menu can be listed here; type the program's name for others.", "Здесь видны только приложения из меню; для других введите имя программы."},
    // The rule dialog's search field looks through running applications, not rules.
    {"splitSearchApps", "Search applications", "Поиск приложений"},
    {"splitRefreshApps", "Refresh", "Обновить"},
    {"splitDomainPlaceholder", "Example: example.com", "Например: example.com"},
    {"account", "Account", "Аккаунт"},
    {"diagTitle", "Support report", "Отчёт для поддержки"},
    {"diagSubtitle", "Logs without personal data", "Журналы без личных данных"},
    {"save", "Save", "Сохранить"},
    {"clientWord", "client", "клиент"},
    {"updReadyTitle", "Ready to install", "Готово к установке"},
    {"updReadyDesc", "The app will restart and update itself", "Приложение перезапустится и обновится"},
    {"updInstallingDesc", "It takes under a minute", "Это займёт меньше минуты"},
    {"loginWelcome", "Welcome", "Добро пожаловать"},
    {"loginSub", "Sign-in happens in your browser — secure, no passwords in the app", "Вход выполняется в браузере — безопасно, без паролей в приложении"},
    {"loginStep1", "Click “Sign in via browser”", "Нажмите «Войти через браузер»"},
    {"loginStep2", "Confirm sign-in on the opened page", "Подтвердите вход на открывшейся странице"},
    {"loginStep3", "Return to the app — sign-in completes automatically", "Вернитесь в приложение — вход завершится автоматически"},
    {"signInBrowser", "Sign in via browser", "Войти через браузер"},
    {"waitingConfirm", "Waiting for browser confirmation…", "Ожидание подтверждения в браузере…"},
    {"finishOnPage", "Complete sign-in on the opened page", "Завершите вход на открывшейся странице"},
    {"reopenPage", "Open the page again", "Открыть страницу снова"},
    {"copyLink", "Copy link", "Копировать ссылку"},
    {"copied", "Copied", "Скопировано"},
};
// clang-format on

enum class Column { English, Russian };

// Walks the rows in their written order and inserts the chosen column's text under each key.
// QVariantMap keeps its keys sorted, so the map's order is alphabetical rather than the order of
// the rows; a key written in two rows would keep the text of the later one, because insert
// replaces an existing entry.
QVariantMap build(Column column)
{
    QVariantMap table;
    for (const Row &row : rows) {
        // The column is fixed for the whole call, so one map never mixes the two languages.
        const char *text = column == Column::English ? row.english : row.russian;
        // Each text is stored as a QString inside a QVariant, so looking a key up from a document
        // yields a string.
        table.insert(QString::fromLatin1(row.key), QString::fromUtf8(text));
    }
    return table;
}

} // namespace

// A function-local static is built on the first call and only once, even when several threads make
// that first call together; every later call returns a reference to the same map, which nothing
// here changes afterwards.
const QVariantMap &english()
{
    static const QVariantMap table = build(Column::English);
    return table;
}

// Same as english with the Russian column; the two maps are built independently, so asking for one
// never builds the other.
const QVariantMap &russian()
{
    static const QVariantMap table = build(Column::Russian);
    return table;
}

// Returns a copy rather than a reference; QVariantMap shares its data implicitly, so the copy
// costs little unless the caller changes it.
QVariantMap forLanguage(const QString &language)
{
    // The comparison is exact and case-sensitive: "ru" gives the Russian map, while "RU", "ru_RU"
    // or an empty string all give the English one.
    return language == "ru"_L1 ? russian() : english();
}

} // namespace StringTable
