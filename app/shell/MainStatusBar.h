#pragma once

#include <QStatusBar>
#include <QString>
#include <array>

class QLabel;

// The main window's status bar: six panels side by side. Panel 1 holds the module view's text
// (item counts), panel 2 a lasting warning about the open vault (no master password), panel 3
// the notices (worker texts, sync error notices, the clipboard countdown) and takes the room the
// others leave; panel 4 is the online-status panel, panel 5 a filler; 0 is empty in this edition.
class TMainStatusBar : public QStatusBar
{
  Q_OBJECT

public:
  static constexpr int PanelCount = 6;
  using TWidths = std::array<int, PanelCount>;

  explicit TMainStatusBar(QWidget* parent = nullptr);

  QString Caption(int panel) const;
  void SetCaption(int panel, const QString& text);
  QString Hint(int panel) const;
  void SetHint(int panel, const QString& text);
  // Panel 3's owner: -2 a mail thread's text, -3 a sync text or sync error notice, 0 otherwise.
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }
  int PanelWidth(int panel) const;
  QLabel* Panel(int panel) const { return FPanels[panel]; }

  // Lays the panels out for the bar's width (StatusBar1Resize); the panels never ask the bar,
  // and so the window, for a width.
  void Arrange();
  // The widths at 96 dpi scaled to dpi: panels 1 and 2 as wide as their captions plus 18 px (0
  // without a caption), panel 5 10 px, panel 3 the rest; a bar too narrow for the others gives
  // panel 3 nothing and takes the excess from panel 1, then from panel 2.
  static TWidths Widths(int clientWidth, int caption1Width, int panel4Width, int dpi, int caption2Width = 0);

signals:
  void Panel3Clicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Shows the caption, with an ellipsis where the panel is too narrow for it.
  void ShowCaption(int panel);

  QWidget* FRow = nullptr;
  std::array<QLabel*, PanelCount> FPanels{};
  std::array<QString, PanelCount> FCaptions;
  int FPanel4Width = 0;
  int FTag = 0;
};
