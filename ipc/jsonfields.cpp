/*
 * Reads members of daemon messages as plain values that fall back to empty, false or 0 instead of
 * failing. Text is cut to a length limit, integers must be whole and within 32 bits, and counters
 * are clamped to 64 bits.
 */
#include "ipc/jsonfields.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace JsonField {

QString toString(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QString bounded(QString text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype length = maxLength;
    // A cut that would keep only the high half of a surrogate pair keeps one unit fewer: a limit
    // of 3 on "ab" followed by an emoji keeps "ab".
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    text.truncate(length);
    text.squeeze();
    return text;
}

QString toDisplayText(const QJsonValue &value)
{
    return bounded(toString(value));
}

bool toBoolean(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

int toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

qint64 toCounter(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    // Integers that fit are held exactly; only doubles need the range check, since
    // converting an out-of-range double to an integer is undefined.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = std::trunc(value.toDouble());
    // Just below 2^63, so any double under it converts to qint64 without overflow.
    constexpr double limit = 9.2e18;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

} // namespace JsonField
