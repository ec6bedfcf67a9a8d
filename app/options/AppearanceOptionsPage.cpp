/*
 * Edits theme, list font size and the two line colours, and shows font and colours at once in a
 * small sample table. Load copies Params into the controls, the signal handlers refresh the
 * preview and report a change, and Store writes the controls back to Params. The colour lists keep
 * each colour as item data, with the last item reserved for a colour of the user's own. When Store
 * turns the theme from light to dark or back, it also adapts the two colours and refills the
 * lists.
 */
#include "app/options/AppearanceOptionsPage.h"

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/Scaling.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
constexpr int ThemeSystemText = /*lang*/ 363;
constexpr int ThemeNamesText = /*lang*/ 364;  // light|dark
constexpr int NoColourText = /*lang*/ 1436;
constexpr int MoreColoursText = /*lang*/ 1437;
constexpr int SampleText = /*lang*/ 834;

// The role that QComboBox uses for the data given to addItem, so items can be read and replaced
// under it.
constexpr int ColourRole = Qt::UserRole;

// The order matters, as AlternateColours cuts its part out by position. Some colours occur twice,
// such as 0xC0C0C0 at 8 and 15.
const QList<TColor> GridColours = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                                   0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0,
                                   0x808080, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0xE3E3E3, 0x626262};
// The defaults for each theme. They are also in the colour lists, so LoadColourList finds them,
// and Store exchanges one for the other when the theme turns.
constexpr TColor LightGrid = 0xE3E3E3, DarkGrid = 0x626262;
constexpr TColor LightAlternate = 0xFFEEEE, DarkAlternate = 0x383838;
const int FontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24};

QList<TColor> AlternateColours()
{
  // Takes positions 6 to 21, so a colour inserted earlier in GridColours shifts the part.
  QList<TColor> list = GridColours.mid(6, 16);  // 0x808000 up to 0xA4A0A0
  list << DarkAlternate << LightAlternate;
  return list;
}

QPixmap Swatch(TColor colour, QSize size)
{
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.setBrush(ColorToQColor(colour));
  // A one pixel pen draws the right and bottom edges just outside the rectangle. For a swatch of
  // 90 by 14 it is therefore 89 by 13, which keeps the frame inside the pixmap.
  painter.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  return pixmap;
}

// Every colour of the list as a swatch, then the extra item for a colour of the user's own.
// The item of the selected colour is selected; when the list lacks it, the extra item holds it.
void LoadColourList(QComboBox* combo, const QList<TColor>& colours, TColor selected)
{
  combo->clear();
  // The swatches are drawn at this size, so the icon size has to be set before the list is loaded.
  const QSize size = combo->iconSize();
  int selectedIndex = -1;
  for (const TColor colour : colours)
  {
    if (colour == clNone)
      combo->addItem(GetLangStr(NoColourText), QVariant::fromValue<uint32_t>(colour));
    else
      combo->addItem(QIcon(Swatch(colour, size)), QString(), QVariant::fromValue<uint32_t>(colour));
    // The first match wins for a colour listed twice: 0xC0C0C0 in the grid list selects item 8,
    // not 15.
    if (colour == selected && selectedIndex < 0)
      selectedIndex = combo->count() - 1;
  }
  // A colour missing from the 24 grid colours becomes item 24, the last one, with its own swatch.
  // ColorCBSelect relies on the extra item being last in either case.
  if (selectedIndex < 0)
  {
    combo->addItem(QIcon(Swatch(selected, size)), GetLangStr(MoreColoursText), QVariant::fromValue<uint32_t>(selected));
    selectedIndex = combo->count() - 1;
  }
  else
    combo->addItem(GetLangStr(MoreColoursText), QVariant::fromValue<uint32_t>(clNone));
  combo->setCurrentIndex(selectedIndex);
}

TColor SelectedColour(const QComboBox* combo)
{
  // A list without items gives 0, as an invalid QVariant converts to that.
  return TColor(combo->currentData(ColourRole).toUInt());
}

}  // namespace

TAppearanceOptionsPage::TAppearanceOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  FontSizeCB = new QComboBox(this);
  FontSizeCB->setObjectName("FontSizeCB");
  FontSizeCB->setEditable(true);
  for (const int size : FontSizes)
    FontSizeCB->addItem(QString::number(size));
  const QSize swatch(SPix(this, 90), SPix(this, 14));
  GridLinesColorCB = new QComboBox(this);
  GridLinesColorCB->setObjectName("GridLinesColorCB");
  AlternateLinesColorCB = new QComboBox(this);
  AlternateLinesColorCB->setObjectName("AlternateLinesColorCB");
  GridLinesDefaultBtn = NewButton("GridLinesDefaultBtn", /*lang*/ 6429);
  AlternateLinesDefaultBtn = NewButton("AlternateLinesDefaultBtn", /*lang*/ 6429);
  for (QComboBox* combo : {GridLinesColorCB, AlternateLinesColorCB})
  {
    combo->setIconSize(swatch);
    combo->setMaxVisibleItems(14);
  }
  ThemeCB = new QComboBox(this);
  ThemeCB->setObjectName("ThemeCB");
  FontPreview = new QTableWidget(4, 3, this);
  FontPreview->setObjectName("FontPreview");
  FontPreview->verticalHeader()->hide();
  FontPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FontPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FontPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
  FontPreview->setAlternatingRowColors(true);
  FontPreview->setFocusPolicy(Qt::NoFocus);

  // Comes for typed text as well as for a picked size, and also when Load sets the text.
  connect(FontSizeCB, &QComboBox::currentTextChanged, this, [this] {
    UpdateFontPreview();
    Changed();
  });
  // activated comes from the user's choice alone, so refilling a list does not run ColorCBSelect.
  // It also comes when the current item is picked again, which lets the user reopen the colour
  // dialog from the last item.
  connect(GridLinesColorCB, &QComboBox::activated, this,
          [this] { ColorCBSelect(GridLinesColorCB, GridLinesDefaultBtn); });
  connect(AlternateLinesColorCB, &QComboBox::activated, this,
          [this] { ColorCBSelect(AlternateLinesColorCB, AlternateLinesDefaultBtn); });
  connect(GridLinesDefaultBtn, &QPushButton::clicked, this,
          [this] { ColorDefaultClick(GridLinesColorCB, GridLinesDefaultBtn, true); });
  connect(AlternateLinesDefaultBtn, &QPushButton::clicked, this,
          [this] { ColorDefaultClick(AlternateLinesColorCB, AlternateLinesDefaultBtn, false); });
  connect(ThemeCB, &QComboBox::currentIndexChanged, this, [this] { Changed(); });

  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(/*lang*/ 362), 0, 0);
  grid->addWidget(ThemeCB, 0, 1);
  grid->addWidget(NewLabel(/*lang*/ 1598), 1, 0);
  grid->addWidget(FontSizeCB, 1, 1);
  grid->addWidget(NewLabel(/*lang*/ 1599), 2, 0);
  grid->addWidget(GridLinesColorCB, 2, 1);
  grid->addWidget(GridLinesDefaultBtn, 2, 2);
  grid->addWidget(NewLabel(/*lang*/ 1600), 3, 0);
  grid->addWidget(AlternateLinesColorCB, 3, 1);
  grid->addWidget(AlternateLinesDefaultBtn, 3, 2);
  // The empty column 3 takes the spare width, so lists and buttons stay together at the left.
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(FontPreview);
  layout->addStretch();
}

void TAppearanceOptionsPage::FillColorLists()
{
  LoadColourList(GridLinesColorCB, GridColours, TColor(Params::Options.GridLinesColor));
  LoadColourList(AlternateLinesColorCB, AlternateColours(), TColor(Params::Options.AlternateLinesColor));
  GridLinesDefaultBtn->setEnabled(false);
  AlternateLinesDefaultBtn->setEnabled(false);
}

void TAppearanceOptionsPage::ColorCBSelect(QComboBox* combo, QPushButton* defaultBtn)
{
  // The last item opens the colour dialog; the others already hold their colour.
  if (combo->currentIndex() == combo->count() - 1)
  {
    TColor current = SelectedColour(combo);
    const QColor chosen = QColorDialog::getColor(current == clNone ? Qt::white : ColorToQColor(current), this);
    // A cancelled dialog returns an invalid colour, and the item keeps the one it had.
    if (chosen.isValid())
    {
      const TColor colour = QColorToColor(chosen);
      // The colour goes into the extra item itself, where SelectedColour then finds it for the
      // preview and for Store.
      combo->setItemData(combo->currentIndex(), QVariant::fromValue<uint32_t>(colour), ColourRole);
      combo->setItemIcon(combo->currentIndex(), QIcon(Swatch(colour, combo->iconSize())));
    }
  }
  defaultBtn->setEnabled(true);
  UpdateFontPreview();
  Changed();
}

void TAppearanceOptionsPage::ColorDefaultClick(QComboBox* combo, QPushButton* defaultBtn, bool grid)
{
  // Asked of Params and not of ThemeCB, so a theme picked but not yet stored does not count.
  const bool dark = Params::IsZELKDarkTheme();
  const TColor colour = grid ? (dark ? DarkGrid : LightGrid) : (dark ? DarkAlternate : LightAlternate);
  // Reloading also drops a colour of the user's own, as the default is in the list and the extra
  // item goes back to clNone.
  LoadColourList(combo, grid ? GridColours : AlternateColours(), colour);
  defaultBtn->setEnabled(false);
  UpdateFontPreview();
  Changed();
}

void TAppearanceOptionsPage::UpdateFontPreview()
{
  bool ok = false;
  const int size = FontSizeCB->currentText().toInt(&ok);
  QFont font = FontPreview->font();
  // While the text is no number from 1 to 72, as halfway through typing, the preview keeps its
  // last font.
  if (ok && size > 0 && size <= 72)
    font.setPointSize(size);
  FontPreview->setFont(font);
  const int textHeight = QFontMetrics(font).height();
  // A 9 point font with a text height of 15 gives rows of 20 and a first row of 22.
  const int rowHeight = textHeight + (font.pointSize() < 10 ? 5 : 7);
  for (int row = 0; row < 4; ++row)
    FontPreview->setRowHeight(row, rowHeight + (row == 0 ? 2 : 0));
  const QColor grid = ColorToQColor(SelectedColour(GridLinesColorCB));
  QPalette palette = FontPreview->palette();
  palette.setColor(QPalette::AlternateBase, ColorToQColor(SelectedColour(AlternateLinesColorCB)));
  FontPreview->setPalette(palette);
  // The selected row shows as in a focused list, although the preview never takes the focus.
  const QPalette& colours = FontPreview->palette();
  // QPalette has no role for grid lines, so their colour goes in through the style sheet.
  FontPreview->setStyleSheet(
    QStringLiteral("QTableWidget { gridline-color: %1; selection-background-color: %2; selection-color: %3; }")
      .arg(grid.name(), colours.color(QPalette::Active, QPalette::Highlight).name(),
           colours.color(QPalette::Active, QPalette::HighlightedText).name()));
  FontPreview->selectRow(2);
  // Header, frame and the four rows add up to a fixed height, so the table grows with the font
  // instead of scrolling.
  int height = FontPreview->horizontalHeader()->sizeHint().height() + 2 * FontPreview->frameWidth();
  for (int row = 0; row < 4; ++row)
    height += FontPreview->rowHeight(row);
  FontPreview->setFixedHeight(height);
}

void TAppearanceOptionsPage::Load()
{
  FontSizeCB->setCurrentText(QString::number(Params::MainForm.FontSize));
  FillColorLists();
  ThemeCB->clear();
  ThemeCB->addItem(GetLangStr(ThemeSystemText));
  ThemeCB->addItem(GetLangSubStr(ThemeNamesText, 0));
  ThemeCB->addItem(GetLangSubStr(ThemeNamesText, 1));
  // Theme 2 is the first item, 0 the second and 1 the third. Other values are clamped: 5 selects
  // dark and -1 light.
  ThemeCB->setCurrentIndex(Params::Options.Theme == 2 ? 0 : std::clamp(Params::Options.Theme, 0, 1) + 1);
  for (int column = 0; column < 3; ++column)
    FontPreview->setHorizontalHeaderItem(column, new QTableWidgetItem(GetLangStr(SampleText).toUpper()));
  // The table owns its items and deletes those being replaced, so Load can run repeatedly.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      FontPreview->setItem(row, column, new QTableWidgetItem(GetLangStr(SampleText)));
  // Has to come last: the run started by setting the font size took place before the colour lists
  // were filled.
  UpdateFontPreview();
}

void TAppearanceOptionsPage::Store()
{
  bool ok = false;
  const int fontSize = FontSizeCB->currentText().trimmed().toInt(&ok);
  // A text that is no positive number leaves the stored size alone.
  if (ok && fontSize > 0)
    Params::MainForm.FontSize = fontSize;
  Params::Options.GridLinesColor = int32_t(SelectedColour(GridLinesColorCB));
  Params::Options.AlternateLinesColor = int32_t(SelectedColour(AlternateLinesColorCB));
  // Read before the new theme is written, as the comparison below needs both answers.
  const bool wasDark = Params::IsZELKDarkTheme();
  // The reverse of the mapping in Load: items 0, 1 and 2 store 2, 0 and 1.
  Params::Options.Theme = ThemeCB->currentIndex() == 0 ? 2 : ThemeCB->currentIndex() - 1;
  const bool dark = Params::IsZELKDarkTheme();
  // A new setting that leaves the theme as dark or as light as before needs no change of colours.
  if (dark == wasDark)
    return;
  FThemeChanged = true;
  TColor alternate = TColor(Params::Options.AlternateLinesColor);
  // The default of one theme becomes that of the other, so going dark turns 0xFFEEEE into
  // 0x383838. Any other colour goes through InvertColor.
  if (!dark && alternate == DarkAlternate)
    alternate = LightAlternate;
  else if (dark && alternate == LightAlternate)
    alternate = DarkAlternate;
  else
    alternate = InvertColor(alternate, dark);
  Params::Options.AlternateLinesColor = int32_t(alternate);
  TColor grid = TColor(Params::Options.GridLinesColor);
  // Only the defaults are exchanged here; another grid colour stays as chosen in both themes.
  if (!dark && grid == DarkGrid)
    grid = LightGrid;
  else if (dark && grid == LightGrid)
    grid = DarkGrid;
  Params::Options.GridLinesColor = int32_t(grid);
  // The former value is put back afterwards instead of false, so a caller that had already set the
  // flag keeps it.
  const bool wasSetting = FState.Loading;
  FState.Loading = true;
  // The lists must show the adapted colours, or the next Store would read the old ones from them
  // and write those back.
  FillColorLists();
  FState.Loading = wasSetting;
}
