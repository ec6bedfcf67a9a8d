#pragma once

// Sub- and superscripts: the size of the text and its shift, in per cent of its height, and the
// raise RTF keeps for it in whole half-points.

// The size a sub- or superscript of text of Size points gets: three quarters, rounded half to
// even (10 gives 8, 14 gives 10). Its shift, three times Size, remembers the size to go back to.
int ShiftedSize(int size);

// A shift of text of Size points as the raise RTF keeps, and back. Half-points are too coarse
// to tell apart the shifts of two sizes whose sub- or superscripts get the same size, and round
// small ones to none; so no shift is stored as none, and of two that would be stored alike the
// larger goes half a point further. A note stored and opened again goes back to the size it
// had. Other shifts come back within a quarter of a point.
int ShiftToHalfPoints(double shift, double size);
double ShiftOfHalfPoints(int halfPoints, double size);
