#include "app/releasewhenhidden.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <algorithm>

void ReleaseWhenHidden::releaseMemory()
{
    trimHeap();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (std::none_of(windows.cbegin(), windows.cend(), [](QWindow *window) {
            return window->isVisible() && qobject_cast<QQuickWindow *>(window);
        }))
        releaseDriverCode();
}

bool ReleaseWhenHidden::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (auto *window = qobject_cast<QQuickWindow *>(object)) {
            window->setPersistentSceneGraph(false);
            window->setPersistentGraphics(false);
            if (event->type() == QEvent::Hide) {
                window->releaseResources();
                // The render thread lets go of its buffers in a moment; then give the
                // freed memory back instead of keeping it for a window that may not return.
                QTimer::singleShot(trimDelayMs, this, &ReleaseWhenHidden::releaseMemory);
            }
        }
    }
    return false;
}
