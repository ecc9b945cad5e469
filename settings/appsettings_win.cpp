#include "settings/appsettings.h"

using namespace Qt::StringLiterals;

// The current user's registry: private to the user, and not a file that can be linked.
std::unique_ptr<QSettings> AppSettings::openStore()
{
    return std::make_unique<QSettings>(u"Tovi"_s, u"ToviVPN"_s);
}
