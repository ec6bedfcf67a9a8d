#pragma once

#include <QRect>

class QWidget;

// Where the last editor of one kind stood in this run: the next one opens at the same bounds,
// kept on the screen, and maximised if the last was closed maximised.
class TKeptBounds
{
public:
  // Places the window as the last one stood, or at its designed size before any was kept.
  void Apply(QWidget* window, int designedWidth, int designedHeight) const;
  // Takes the window's bounds while it is shown normally.
  void Remember(const QWidget* window);
  // Takes whether the window is maximised as it closes.
  void RememberMaximized(const QWidget* window);
  bool Maximized() const { return FMaximized; }

private:
  QRect FBounds;
  bool FMaximized = false;
};
