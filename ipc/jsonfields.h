#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How members of a daemon message are read: a missing or mistyped member never fails
// the message, it reads as empty, false or 0.
namespace JsonField {

QString toString(const QJsonValue &value);
bool toBoolean(const QJsonValue &value);
// A whole number within the 32-bit signed range, otherwise 0.
int toInteger(const QJsonValue &value);
// A byte counter: any JSON number, truncated toward zero and clamped to 64 bits.
qint64 toCounter(const QJsonValue &value);

inline QString string(const QJsonObject &message, QLatin1StringView key)
{
    return toString(message.value(key));
}

inline bool boolean(const QJsonObject &message, QLatin1StringView key)
{
    return toBoolean(message.value(key));
}

inline int integer(const QJsonObject &message, QLatin1StringView key)
{
    return toInteger(message.value(key));
}

inline qint64 counter(const QJsonObject &message, QLatin1StringView key)
{
    return toCounter(message.value(key));
}

} // namespace JsonField
