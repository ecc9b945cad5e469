/*
 * Installs itself as an event filter on the application object and flips keyboard on key presses
 * and pointer presses, emitting a change only when the value differs.
 */
#include "app/focuscue.h"

#include <QEvent>

FocusCue::FocusCue(QObject *application)
    : QObject(application)
{
    application->installEventFilter(this);
}

bool FocusCue::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboard(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        setKeyboard(false);
        break;
    default:
        break;
    }
    // Events are only watched, never consumed.
    return false;
}

void FocusCue::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    emit keyboardChanged();
}
