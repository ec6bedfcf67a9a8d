#pragma once

class QWidget;

// Sizes of hand-made layouts and drawing are thought out at 96 pixels per inch and scaled
// to the screen's density. Qt measures widgets in device-independent pixels and scales a
// high-density screen itself, so its logical density is 96 there and SPix leaves sizes alone;
// only a screen set to larger fonts (a logical density above 96) makes them grow.

// round(pixels × pixelsPerInch / 96).
int SPix(int pixels, double pixelsPerInch);
// At the primary screen's logical density (96 when there is no screen).
int SPix(int pixels);
// At the density of the screen the widget is on.
int SPix(const QWidget* widget, int pixels);
