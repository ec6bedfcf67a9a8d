#pragma once

#include "app/options/OptionsPage.h"

class QComboBox;
class QTableWidget;

// The look: the theme, the font size of the lists, the colours of grid lines and alternate
// lines, and a preview list that shows them.
class TAppearanceOptionsPage : public TOptionsPage
{
public:
  explicit TAppearanceOptionsPage(TOptionsState& state);

  void Load() override;
  // A change between light and dark also turns the line colours that are one theme's defaults
  // into the other's.
  void Store() override;
  // A stored change went between light and dark.
  bool ThemeChanged() const { return FThemeChanged; }

  QComboBox* FontSizeCB;
  QComboBox* GridLinesColorCB;
  QPushButton* GridLinesDefaultBtn;
  QComboBox* AlternateLinesColorCB;
  QPushButton* AlternateLinesDefaultBtn;
  QComboBox* ThemeCB;
  QTableWidget* FontPreview;

private:
  void FillColorLists();
  void ColorCBSelect(QComboBox* combo, QPushButton* defaultBtn);
  void ColorDefaultClick(QComboBox* combo, QPushButton* defaultBtn, bool grid);
  void UpdateFontPreview();

  bool FThemeChanged = false;
};
