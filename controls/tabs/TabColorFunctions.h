#pragma once

#include "foundation/text/Colors.h"

// The colour arithmetic of the tab strips. Arguments may be system colours (turned into their
// RGB value first); results are plain $00BBGGRR colours.

// a when both are equal, else each channel halved and added.
TColor MidColor(TColor a, TColor b);
// Each channel times percent / 100, rounded and held at 255.
TColor DarkerColor(TColor color, int percent);
// Each channel plus amount, held within 0..255.
TColor LightenColor(TColor color, int amount);
// color when amount is 0, else lightened by it.
TColor AdjustColor(TColor color, int amount);
// a × alpha/255 + b × (1 − alpha/255) per channel, rounded.
TColor BlendColors(TColor a, TColor b, int alpha);
// Hues closer than 0.08 and lightnesses closer than 0.23 (each on 0..1).
bool ColorsTooClose(TColor a, TColor b);
// The hue on a 0..255 scale.
int ColorHue(TColor color);
// The colour a third of the hue circle away, fully saturated, at lightness/255.
TColor ComplementaryColor(TColor color, int lightness);
