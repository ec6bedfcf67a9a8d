/*
 * Offers a default choice, twelve fixed colours and a colour dialog in a drop-down menu, and shows
 * the current choice as the button's icon and text. Menu picks go through Choose, which applies
 * the state with a setter and then emits Chosen. Calling a setter directly redraws without the
 * signal, so code can fill the control without it counting as a user's choice.
 */
#include "app/notes/ColorCombo.h"

#include "foundation/core/LangTexts.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace
{
constexpr int MoreColorsText = /*lang*/ 145;

QIcon Swatch(const QColor& color)
{
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  // An invalid colour leaves the frame empty and transparent inside, which is how the default and
  // empty states look.
  painter.setBrush(color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush));
  // The one-pixel outline adds to the size: 15 by 15 covers pixels 0 to 15, the whole picture.
  painter.drawRect(0, 0, 15, 15);
  return QIcon(picture);
}
}  // namespace

TColorCombo::TColorCombo(QWidget* parent, const char* name, int defaultText)
  : QToolButton(parent), FDefaultText(defaultText), FMenu(new QMenu(this))
{
  setObjectName(name);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setPopupMode(QToolButton::InstantPopup);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FMenu->addAction(GetLangStr(FDefaultText), this, [this] { Choose(csDefault); });
  FMenu->addSeparator();
  for (const char* name : {"#000000", "#808080", "#c0c0c0", "#ffffff", "#ff0000", "#ffcc00", "#ffff00", "#00ff00",
                           "#00ffff", "#3366ff", "#0000ff", "#ff00ff"})
  {
    const QColor color(name);
    FMenu->addAction(Swatch(color), color.name(), this, [this, color] { Choose(csColor, color); });
  }
  FMenu->addSeparator();
  FMenu->addAction(GetLangStr(MoreColorsText), this, [this] {
    const QColor color = QColorDialog::getColor(FColor.isValid() ? FColor : Qt::white, window());
    // A cancelled dialog returns an invalid colour; the old choice then stays and Chosen is not
    // emitted.
    if (color.isValid())
      Choose(csColor, color);
  });
  setMenu(FMenu);
  Show();
}

void TColorCombo::SetEmpty()
{
  FState = csEmpty;
  FColor = QColor();
  Show();
}

void TColorCombo::SetDefault()
{
  FState = csDefault;
  FColor = QColor();
  Show();
}

void TColorCombo::SetColor(const QColor& color)
{
  FState = csColor;
  FColor = color;
  Show();
}

void TColorCombo::SetColorOrDefault(const QColor& color)
{
  color.isValid() ? SetColor(color) : SetDefault();
}

void TColorCombo::Choose(TState state, const QColor& color)
{
  state == csColor ? SetColor(color) : state == csDefault ? SetDefault() : SetEmpty();
  emit Chosen();
}

void TColorCombo::Show()
{
  setIcon(Swatch(FState == csColor ? FColor : QColor()));
  setText(FState == csEmpty ? QString() : FState == csDefault ? GetLangStr(FDefaultText) : FColor.name());
}
