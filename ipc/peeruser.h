#pragma once

#include <QtGlobal>

#include <optional>

// The user id of the process at the other end of a connected local socket, as the kernel
// recorded it when the connection was made (SO_PEERCRED); none when it cannot be had.
// Unix only: on Windows a pipe's peer is asked for through win32/pipepeer.h.
std::optional<uint> socketPeerUser(qintptr descriptor);
