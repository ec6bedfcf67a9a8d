#pragma once

#include <QRect>
#include <cstdint>

class QPainter;
class TContact;

// A contact's round avatar in Rect: its photo, cut to the part the user chose (the centred
// square when none was chosen) and clipped to a circle; without a photo a disc of the
// contact's colour with its initials, the last name's first when LastNameFirst. The initials
// are white on a dark disc and black on a light one.
void DrawAva(TContact& Contact, QPainter& Painter, const QRect& Rect, bool LastNameFirst = false);

// The luminance 0..1 of an avatar colour, which holds red in bits 16-23, green in 8-15 and blue
// in 0-7: (0.299 R + 0.587 G + 0.114 B) / 255.
double AvatarBrightness(uint32_t AvaColor);
