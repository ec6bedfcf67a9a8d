#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include "foundation/core/StatusDisplay.h"

namespace ZelkTest
{
// A 16 × 16 picture whose alpha runs from 0 at the left edge to 255 at the right, over a colour
// that changes along both axes, so a lost or flattened alpha channel shows.
QImage AlphaIcon();
// The ICO file of one 32-bit image with its alpha (and an all-clear AND mask), written byte by
// byte rather than by the image library that reads it back.
QByteArray IcoFile(const QImage& image);
QByteArray PngFile(const QImage& image);

// The status window as site-icon fetches see it: what it showed ("title|text", "|cancel" when
// it offered Cancel), whether it is up, and Cancel when told. Installed while it lives.
class TStatusRecorder : public IStatusDisplay
{
public:
  TStatusRecorder() { SetStatusDisplay(this); }
  ~TStatusRecorder() override { SetStatusDisplay(nullptr); }
  TStatusRecorder(const TStatusRecorder&) = delete;
  TStatusRecorder& operator=(const TStatusRecorder&) = delete;
  void ShowText(const QString& title, const QString& text, bool canCancel) override
  {
    Shown = true;
    Shows << title + "|" + text + (canCancel ? "|cancel" : "");
  }
  void Hide() override { Shown = false; }
  void NextStep() override {}
  void Progress(int, int) override {}
  bool Cancelled() override { return Cancel; }

  bool Shown = false;
  bool Cancel = false;
  QStringList Shows;
};
}
