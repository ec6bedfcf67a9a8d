#pragma once

#include <QIcon>

// The program's own picture: window icon, tray icon, about box.
QIcon AppIcon();
