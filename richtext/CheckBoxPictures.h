#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// Check boxes leave a document as small pictures, since no other program knows our boxes: a
// 12 × 12 bitmap of each state, written as an RTF picture group every reader shows. Pictures
// that come back are told apart from other pictures by their pixels, or by the digests of the
// boxes older versions wrote.

// The RTF group of a box: a 32-bit device-independent bitmap, bottom row first, its bytes as
// upper-case hexadecimal without line breaks, shown at 12 × 12 pixels (180 twips).
QByteArray CheckBoxPictureRTF(bool Checked);
// The box's pixels, top row first.
QImage CheckBoxPicture(bool Checked);
// The state of a box shown at 12 × 12 pixels (its display size, not its pixels'): true for a
// ticked box, false for an empty one, none for any other picture. Data is the picture's stored
// bytes, which older versions' boxes are known by.
std::optional<bool> CheckBoxStateOfPicture(const QImage& Picture, const QByteArray& Data);
