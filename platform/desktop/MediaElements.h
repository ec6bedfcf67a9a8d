#pragma once

#include <QStringList>

// The media framework's elements a sound is played through. The multimedia backend does not
// check for them itself: a player made while one of them is missing crashes the program at its
// first sound, so a caller asks first and plays no sound without them.

// The elements a played sound needs: the player, the conversions and volume, and a sink that
// finds the desktop's audio.
const QStringList& SoundPlaybackElements();

// Those of Names the media framework does not have; all of them when the framework itself is
// missing or does not start.
QStringList MissingMediaElements(const QStringList& Names);
