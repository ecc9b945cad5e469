#pragma once

#include <QObject>

// Whether the user is moving through the window with the keyboard: set by any key press,
// cleared by any press of a mouse button or touch. Focus rings show only while it is set,
// so a control that takes focus after a click (a sheet's default button) shows none.
class FocusCue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    // Watches the input of every window of `application`.
    explicit FocusCue(QObject *application);

    bool keyboard() const { return m_keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboard(bool keyboard);

    bool m_keyboard = false;
};
