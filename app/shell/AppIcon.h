#pragma once

#include <QIcon>

// The program's own picture: window icon, tray icon, about box.
QIcon AppIcon();
// The tray's picture while new items are announced: the program's picture with their count in
// a red disc at its lower right ("99+" above 99); the plain picture for 0.
QIcon AppIconWithCount(int count);
