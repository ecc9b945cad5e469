#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Opens web addresses (the browser sign-in page) in the user's default browser. Inside
// the Windows Subsystem for Linux, where the desktop handler often has no browser, the
// Windows side is asked to open the address instead.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    // What the opener asks of the system; tests stand in for the desktop's browser and for
    // the kernel's version text.
    struct Platform
    {
        // Hands the address to the desktop's handler; true when it took it.
        std::function<bool(const QUrl &url)> openWithDesktop;
        // The kernel's version text, which names the Windows Subsystem for Linux.
        QString versionFile;
    };

    static Platform systemPlatform();

    explicit UrlOpener(QObject *parent = nullptr);

    void setPlatform(Platform platform) { m_platform = std::move(platform); }

    // True when an attempt to open the address was started; only http and https
    // addresses are opened, anything else could run a program.
    Q_INVOKABLE bool open(const QString &url);

    static bool isWebAddress(const QUrl &url);
    static bool isWslVersionText(const QString &versionText);
    // The address as cmd.exe must see it so that "start" receives it unchanged.
    static QString escapedForCmd(const QString &address);
    // The address as a PowerShell single-quoted string literal.
    static QString quotedForPowerShell(const QString &address);

private:
    bool isWsl() const;
    bool openFromWsl(const QString &address);

    Platform m_platform;
};
