#pragma once

#include <QRect>
#include <QtGlobal>
#include <cstdint>

// The X server's exposes of window parts that the program has already put on the screen itself.
// A window closing over another makes the server expose what it uncovered, and the program may
// show that part at once from the window's backing store (ShowUncovered) instead of waiting for
// the expose, which would then only put the same pixels there again. Whether it would is told
// by the expose's sequence number, the last request of the program the server had taken when it
// made the expose: one made before the pixels were sent is covered by them and is dropped; one
// made after (the part was still covered when the pixels came, and they were clipped) is served
// as usual. Without an X11 connection nothing is dropped. On the main thread only.
namespace XExposes
{
// The mark of the requests sent so far: taken right before the pixels are sent. 0 without X11.
uint64_t Mark();

// Area of the window Window (its native id; the area in the window's device pixels) was sent to
// the screen right after Mark: the exposes of parts of it that the server made before Mark are
// dropped, for a moment, until a later expose of the window comes.
void Shown(quintptr Window, const QRect& Area, uint64_t Mark);
}
