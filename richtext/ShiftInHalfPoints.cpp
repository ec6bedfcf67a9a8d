#include "richtext/ShiftInHalfPoints.h"

#include <QtGlobal>
#include <cmath>
#include <cstdlib>

#include "richtext/StyleConversion.h"

namespace
{
// The size a sub- or superscript of Size points with this shift was made from, or 0 where the
// shift is not three times a size that shrinks to Size.
int SizeBeforeShift(double shift, double size)
{
  if (shift == 0 || shift != std::round(shift) || std::abs(shift) > 3 * MaxFontSize || size != std::round(size))
    return 0;
  const int tripled = std::abs(int(shift));
  const int before = tripled / 3;
  if (tripled % 3 != 0 || before < MinFontSize || before > MaxFontSize)
    return 0;
  return ShiftedSize(before) == int(size) ? before : 0;
}

// The raise rounded to half-points, but never none for a shift.
int RoundedHalfPoints(double shift, double size)
{
  const int halfPoints = qRound(shift * size / 50.0);
  return halfPoints == 0 && shift != 0 ? (shift < 0 ? -1 : 1) : halfPoints;
}
}  // namespace

int ShiftedSize(int size)
{
  return int(std::nearbyint(0.75 * size));
}

int ShiftToHalfPoints(double shift, double size)
{
  const int halfPoints = RoundedHalfPoints(shift, size);
  const int sign = shift < 0 ? -1 : 1;
  // At most two sizes shrink to one; the smaller keeps the plain rounding.
  const int before = SizeBeforeShift(shift, size);
  if (before > MinFontSize && SizeBeforeShift(sign * 3 * (before - 1), size) != 0 &&
      RoundedHalfPoints(sign * 3 * (before - 1), size) == halfPoints)
    return halfPoints + sign;
  return halfPoints;
}

double ShiftOfHalfPoints(int halfPoints, double size)
{
  if (halfPoints == 0 || size <= 0)
    return 0;
  const int sign = halfPoints < 0 ? -1 : 1;
  // The shifts of the sizes that shrink to this one come first.
  for (int before = int(std::floor((size - 0.5) / 0.75)); before <= int(std::ceil((size + 0.5) / 0.75)); ++before)
    if (SizeBeforeShift(sign * 3 * before, size) != 0 && ShiftToHalfPoints(sign * 3 * before, size) == halfPoints)
      return sign * 3 * before;
  return qRound(halfPoints * 50.0 / size);
}
