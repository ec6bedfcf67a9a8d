#pragma once

#include <QString>

// The ring of recently focused controls (10, newest first) for error reports: which
// control had the focus shortly before something went wrong. Main thread only.

// The focused control and its parents, outermost first, each by its object name or, when
// it has none, its class name, separated by blanks; empty when nothing has the focus.
QString GetActiveControlStr();
// Adds the current chain to the ring unless it is empty or the newest entry already.
void LogActiveControl();
// LogActiveControl, then the ring as text, one entry per line.
QString GetActiveControlStack();
void ClearActiveControlLog();

// Samples the focus every 500 ms while running; StartTimer restarts a running timer.
void StartTimer();
void StopTimer();
