#pragma once

#include <QRect>

// Shows at once what a closing window uncovered (Area, in screen coordinates). The windows
// below that the raster engine draws keep their whole picture in their backing stores (one with
// children the GPU draws does not, and waits for its expose), so they need not wait for the display
// server's expose of the uncovered part, which comes only after whatever the program queued in
// the meantime (the closed window's destruction among it): the changes they have waiting are
// painted now, and the uncovered part is put on the screen from their pictures. The server's
// expose of a part it uncovered before these pixels came is then dropped (XExposes.h); a part it
// still showed covered was clipped, and its expose puts it on the screen as usual.
void ShowUncovered(const QRect& Area);
