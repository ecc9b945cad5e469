#pragma once

#include <QJsonObject>
#include <QString>

// How members of a daemon message are read: a missing or mistyped member never fails
// the message, it reads as empty, false or 0.
namespace JsonField {

QString string(const QJsonObject &message, QLatin1StringView key);
bool boolean(const QJsonObject &message, QLatin1StringView key);
// A whole number within the 32-bit signed range, otherwise 0.
int integer(const QJsonObject &message, QLatin1StringView key);
// A byte counter: any JSON number, truncated toward zero and clamped to 64 bits.
qint64 counter(const QJsonObject &message, QLatin1StringView key);

} // namespace JsonField
