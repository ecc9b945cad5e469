#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How members of a daemon message are read: a missing or mistyped member never fails
// the message, it reads as empty, false or 0.
namespace JsonField {

QString toString(const QJsonValue &value);
// A text the interface shows (a name, an error, a version, an address): longer than
// any screen can show, it is cut to maxDisplayLength UTF-16 units, never inside a
// surrogate pair, before it reaches a property.
QString toDisplayText(const QJsonValue &value);
constexpr qsizetype maxDisplayLength = 256;
// Cuts a text as toDisplayText does, to at most maxLength UTF-16 units.
QString bounded(QString text, qsizetype maxLength = maxDisplayLength);
bool toBoolean(const QJsonValue &value);
// A whole number within the 32-bit signed range, otherwise 0.
int toInteger(const QJsonValue &value);
// A byte counter: any JSON number, truncated toward zero and clamped to 64 bits.
qint64 toCounter(const QJsonValue &value);

inline QString string(const QJsonObject &message, QLatin1StringView key)
{
    return toString(message.value(key));
}

inline QString displayText(const QJsonObject &message, QLatin1StringView key)
{
    return toDisplayText(message.value(key));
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
