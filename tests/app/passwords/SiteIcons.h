#pragma once

#include <QByteArray>
#include <QImage>

namespace ZelkTest
{
// A 16 × 16 picture whose alpha runs from 0 at the left edge to 255 at the right, over a colour
// that changes along both axes, so a lost or flattened alpha channel shows.
QImage AlphaIcon();
// The ICO file of one 32-bit image with its alpha (and an all-clear AND mask), written byte by
// byte rather than by the image library that reads it back.
QByteArray IcoFile(const QImage& image);
QByteArray PngFile(const QImage& image);
}
