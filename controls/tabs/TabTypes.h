#pragma once

#include "foundation/text/Colors.h"

#include <QRect>
#include <functional>

class QPainter;
class TZELKCustomTabControl;

// The enumerations of the tab strips; their order gives the ordinal values the hosts store.
enum TZELKTabOrientation
{
  toTop,
  toLeft,
  toBottom,
  toRight
};

enum TZELKTabSequence
{
  tsStandard,
  tsReverse
};

enum TZELKImagePosition
{
  ipLeft,
  ipTop,
  ipRight,
  ipBottom,
  ipBack,
  ipStretch
};

enum TZELKHorizontalAlignment
{
  haLeft,
  haCenter,
  haRight
};

enum TZELKVerticalAlignment
{
  vaTop,
  vaCenter,
  vaBottom
};

enum TZELKTabHotTrackStyle
{
  htsTab,
  htsText,
  htsTabBar
};

enum TZELKTabHotTrackColorSource
{
  htcsTabColor,
  htcsHotTrackColorProp
};

enum TZELKHotTrackColorType
{
  htctComplement,
  htctActual
};

enum TOrientation
{
  orHorizontal,
  orVertical
};

enum TZELKTextStyle
{
  tsHotTrack,
  tsSelected,
  tsUnselected,
  tsDisabled
};

enum TZELKTabScrollerBtn
{
  sbDownLeft,
  sbUpRight
};

// Events of the tab strips; the control passes itself as the sender.
using TZELKNotifyEvent = std::function<void(TZELKCustomTabControl& sender)>;
using TZELKTabChangingEvent = std::function<void(TZELKCustomTabControl& sender, int newIndex, bool& allowChange)>;
using TZELKGetTextColorEvent =
  std::function<void(TZELKCustomTabControl& sender, int tabIndex, TZELKTextStyle style, TColor& color, bool& handled)>;
using TZELKPaintBackgroundEvent =
  std::function<void(TZELKCustomTabControl& sender, QPainter& canvas, const QRect& rect, bool& handled)>;
using TZELKPaintCardBackgroundEvent =
  std::function<void(TZELKCustomTabControl& sender, QPainter& canvas, int row, const QRect& rect, bool& handled)>;
// Also paints the add button and the scroller buttons, where tabIndex carries a state code.
using TZELKPaintTabBackgroundEvent =
  std::function<void(TZELKCustomTabControl& sender, QPainter& canvas, int tabIndex, const QRect& rect, bool& handled)>;
using TZELKTabOrderChangeEvent = std::function<void(TZELKCustomTabControl& sender, int oldIndex, int newIndex)>;
