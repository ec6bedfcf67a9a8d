#pragma once

#include <QRect>

// Shows at once what a closing window uncovered (Area, in screen coordinates). The windows
// below keep their whole picture in their backing stores, so they need not wait for the display
// server's expose of the uncovered part, which comes only after whatever the program queued in
// the meantime (the closed window's destruction among it): the changes they have waiting are
// painted now, and the uncovered part is put on the screen from their pictures. A part the
// server still shows covered is clipped by it; its expose then finds nothing left to paint.
void ShowUncovered(const QRect& Area);
