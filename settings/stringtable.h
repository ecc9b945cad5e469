#pragma once

#include <QString>
#include <QVariantMap>

// Every word the interface shows, by key, in Russian and in English.
namespace StringTable {

// Built once on first use and never changed afterwards.
const QVariantMap &english();
const QVariantMap &russian();

// The Russian table for exactly "ru", the English one for anything else.
QVariantMap forLanguage(const QString &language);

} // namespace StringTable
