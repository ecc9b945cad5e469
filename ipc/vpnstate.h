#pragma once

#include <QLatin1StringView>
#include <QString>

// The daemon's names for the tunnel's state, and what they mean to this program. A name the
// daemon sends that is not among these is kept as it is and counts as a tunnel at rest.
namespace VpnState {

inline constexpr QLatin1StringView disconnected("disconnected");
inline constexpr QLatin1StringView connecting("connecting");
inline constexpr QLatin1StringView connected("connected");
inline constexpr QLatin1StringView reconnecting("reconnecting");
inline constexpr QLatin1StringView failed("failed");

// The tunnel is up or on its way up: a connect would start nothing new, traffic may flow
// and the daemon is asked for reports.
inline bool isActive(const QString &state)
{
    return state == connecting || state == connected || state == reconnecting;
}

} // namespace VpnState
