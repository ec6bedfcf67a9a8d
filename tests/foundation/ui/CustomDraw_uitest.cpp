/*
 * Checks the hand-painted parts of the interface: tag captions, category squares, tag buttons,
 * tabs and wizard steps. Drawing goes into a QImage, whose pixels are then compared or, where
 * looks matter, saved as a picture for a person to judge. Caption fitting and label fonts need no
 * picture and are checked by their results.
 */
#include "foundation/ui/CustomDraw.h"

#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
TEST(FitTagCaption, ACaptionTooWideLosesCharactersForDots)
{
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString caption = "holidays";
  EXPECT_EQ(FitTagCaption(metrics, caption, metrics.horizontalAdvance(caption)), caption);
  // Each step takes the dots and one more character off: "holiday...", "holida...", …
  EXPECT_EQ(FitTagCaption(metrics, caption, metrics.horizontalAdvance("holid...")), "holid...");
  // Five of the eight letters are gone here, three in the check before; a caption exactly as wide
  // as the space keeps them all.
  EXPECT_EQ(FitTagCaption(metrics, caption, metrics.horizontalAdvance("hol...")), "hol...");
  // … and never less than the dots.
  EXPECT_EQ(FitTagCaption(metrics, caption, 1), "...");
  EXPECT_EQ(FitTagCaption(metrics, "", 0), "");
}

TEST(DrawCategory, TheOutlineIsAShadeOffTheBackground)
{
  QImage light(20, 20, QImage::Format_ARGB32_Premultiplied);
  light.fill(Qt::white);
  QImage dark = light.copy();
  dark.fill(Qt::black);
  // The painter ends with each round, so both images are finished before their pixels are read.
  for (QImage* image : {&light, &dark})
  {
    QPainter painter(image);
    DrawCategory(painter, 2, 2, 0x00FF00, 16);
    DrawCategory(painter, 0, 0, clNone, 20);
  }
  EXPECT_EQ(QColorToColor(light.pixelColor(8, 8)), 0x00FF00u);
  EXPECT_EQ(QColorToColor(light.pixelColor(2, 2)), ChangeBrigtness(0x00FF00, -24));
  EXPECT_EQ(QColorToColor(dark.pixelColor(2, 2)), ChangeBrigtness(0x00FF00, 24));
  // The square covers pixels 2 to 17, so (1, 1) lies just outside; the clNone call would have
  // coloured it had it filled its 20 pixels.
  EXPECT_EQ(light.pixelColor(1, 1), Qt::white);
}

TEST(CustomDraw, TagButtonsTabsAndWizardStepsAreSavedForLooking)
{
  const ZelkTest::SettingsSandbox settings;
  // The colour is stored as decimal text: 0x3CB371 becomes "3978097".
  Params::Tags.TagColors.SetValue("family", QString::number(0x3CB371));
  QImage sheet(300, 150, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);

  QWidget bar;
  bar.setAutoFillBackground(true);
  int x = 4;
  for (const QString caption : {"family", "plain", "a very long tag name"})
  {
    auto* button = new QToolButton(&bar);
    button->setText(caption);
    button->resize(90, 24);
    auto* close = new QWidget(button);
    close->resize(16, 16);
    painter.save();
    painter.translate(x, 4);
    PaintTagBtnBack(button, painter, caption == QLatin1String("plain"), button->rect());
    painter.restore();
    x += 94;
  }

  auto* tab = new QToolButton(&bar);
  tab->setText("&Passwords");
  tab->setCheckable(true);
  tab->setChecked(true);
  tab->resize(100, 28);
  painter.save();
  painter.translate(4, 36);
  TabBtnDrawText(tab, painter, tab->rect());
  painter.restore();

  QListWidget steps;
  steps.addItems({"Choose a file", "Match the fields", "Import"});
  QPixmap arrow(16, 16);
  arrow.fill(Qt::darkBlue);
  // Step 1 is passed for each of the rows 0 to 2, so the sheet shows the row before it, the row
  // itself and the one after, at y 70, 94 and 118.
  for (int i = 0; i < 3; ++i)
    WizardDrawStepItems(painter, &steps, i, 1, QRect(4, 70 + i * 24, 200, 24), QIcon(arrow));
  painter.end();
  EXPECT_TRUE(sheet.save(ZelkTest::ArtifactPath("custom-draw.png")));
}

TEST(WizardSetFonts, LabelsOfControlsAreEmphasised)
{
  QWidget page;
  auto* edit = new QLineEdit(&page);
  auto* named = new QLabel("Name", &page);
  // Only the buddy tells the two labels apart: this one names a control and turns at least
  // semi-bold, the other keeps normal weight.
  named->setBuddy(edit);
  auto* plain = new QLabel("Note", &page);
  WizardSetFonts(&page);
  EXPECT_EQ(page.font().pixelSize(), 13);
  EXPECT_GE(named->font().weight(), QFont::DemiBold);
  EXPECT_EQ(plain->font().weight(), QFont::Normal);
  EXPECT_EQ(QColorToColor(plain->palette().color(QPalette::WindowText)), 0x333333u);
}
}
