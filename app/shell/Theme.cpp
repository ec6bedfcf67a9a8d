/*
 * Sets the application's palette, either the current style's standard one or a dark one built here
 * on the Fusion style.
 */
#include "app/shell/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

void ApplyTheme(QApplication& application, bool dark)
{
  if (!dark)
  {
    application.setPalette(application.style()->standardPalette());
    return;
  }
  // Fusion takes its colours from the palette, while a native style may ignore parts of it.
  application.setStyle(QStyleFactory::create("Fusion"));
  QPalette palette;
  const QColor window(0x2B, 0x2B, 0x2B), base(0x1E, 0x1E, 0x1E), text(0xE8, 0xE8, 0xE8);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Highlight, QColor(0x2A, 0x6E, 0xBB));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0x5A, 0xA8, 0xF0));
  // The calls without a group set a role for all groups, so the greys for disabled widgets must
  // come after them or they would be overwritten.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  application.setPalette(palette);
}
