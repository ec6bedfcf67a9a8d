#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// The program's delayed tooltips for items: one floating hint window that opens a second after
// the mouse came to rest on an item, shows the item's full text (at most 380 pixels wide when
// wrapped, 600 by 166 at the most, at 96 dpi) and hides itself after ten seconds. Main thread
// only.

// Asks for a hint at a screen point. Nothing when that point is pending already; otherwise the
// current hint goes and, unless Text is empty, the hint opens after a second (at once with
// Immediate) provided the mouse is still over the same widget then.
void SetHint(const QPoint& ScreenPoint, const QString& Text, bool Immediate = false);
// Hides the hint and forgets the pending one.
void CancelHint();
// Starts the one timer, in show or hide mode, replacing a running one.
void StartHintTimer(int Milliseconds, bool Hide);
void StopHintTimer();
// What the timer does when it runs out: hide the hint, or show the pending one.
void HintTimerProc();
// The hint window while it shows, else null (for tests and the hint's own callers).
QWidget* VisibleHintWindow();
// Cancels the hint and frees its window; the program's finalisation calls it.
void FinalizeHints();
