#pragma once

class QWidget;

// The application's main window, which the shell registers when it creates it. Dialogs that
// belong to no item window are centred on it. None (nullptr) before it exists and in tests
// that do not make one.
void SetApplicationMainForm(QWidget* form);
QWidget* ApplicationMainForm();

// Moves the window so that its frame is centred on the other window's frame.
void CentreOnWindow(QWidget* window, const QWidget* over);

#include <QEvent>

// Posted to the main window when the theme setting changed: every window takes the new colours.
inline const QEvent::Type ThemeChangedEvent = static_cast<QEvent::Type>(QEvent::User + 0x52E);
