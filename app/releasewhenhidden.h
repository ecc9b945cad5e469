#pragma once

#include <QObject>

// A hidden window gives its scene graph and graphics context back and builds them again
// when it is shown: a program that spends most of its life in the tray should not keep them.
// Installed as the application's event filter.
class ReleaseWhenHidden : public QObject
{
public:
    using QObject::QObject;

    // The render thread lets go of a hidden window's buffers in about this time.
    static constexpr int trimDelayMs = 1000;

    // Gives back what no hidden window needs: the freed heap and, while no Qt Quick window
    // is shown (a tray icon's own small window draws without the driver), the graphics
    // driver's code.
    static void releaseMemory();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // The platform part: returns the heap's free pages to the system, and drops the
    // resident pages of the graphics driver's code.
    static void trimHeap();
    static void releaseDriverCode();
};
