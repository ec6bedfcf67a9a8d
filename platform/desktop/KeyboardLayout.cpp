/*
 * Finds the keyboard layout in use on the X display and the language a layout name stands for.
 * KeyboardLayoutName opens a connection for the one call, reads the active group's number and the
 * symbols name, and picks the part that belongs to that group. LanguageOfLayout looks such a name
 * up in a table first and then tries it as a language code.
 */
#include "platform/desktop/KeyboardLayout.h"

#include <QHash>
#include <QStringList>

#ifdef ZELK_HAVE_XTST
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

QString KeyboardLayoutName()
{
#ifdef ZELK_HAVE_XTST
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return {};
  QString name;
  XkbStateRec state{};
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (keyboard && XkbGetState(display, XkbUseCoreKbd, &state) == Success &&
      XkbGetNames(display, XkbSymbolsNameMask, keyboard) == Success && keyboard->names && keyboard->names->symbols)
  {
    // The symbols name lists the groups after the model: "pc+us+il:2+inet(evdev)"; a group
    // past the first carries its number after a colon.
    char* symbols = XGetAtomName(display, keyboard->names->symbols);
    const QStringList parts = QString::fromLatin1(symbols).split(u'+');
    XFree(symbols);
    int group = 0;
    // With "pc+us+il:2+inet(evdev)" and state.group 1, "pc" is skipped, "us" counts as group 0,
    // and "il:2" gives 2 - 1 = 1, so the name is "il".
    for (const QString& part : parts)
    {
      const QString layout = part.section(u'(', 0, 0);
      const QString base = layout.section(u':', 0, 0);
      // These parts are not layouts and must not advance the group count.
      if (base.isEmpty() || base == QLatin1String("pc") || base == QLatin1String("inet") ||
          base == QLatin1String("group") || base == QLatin1String("level3") || base == QLatin1String("compose") ||
          base == QLatin1String("terminate") || base == QLatin1String("ctrl") || base == QLatin1String("altwin"))
        continue;
      // Cutting at the bracket also removes a number behind it: "de(nodeadkeys):2" is just "de"
      // here, and its place in the list stands in for the number.
      const int number = layout.contains(u':') ? layout.section(u':', 1).toInt() - 1 : group;
      if (number == state.group)
      {
        name = base;
        break;
      }
      ++group;
    }
  }
  if (keyboard)
    XkbFreeKeyboard(keyboard, 0, True);
  XCloseDisplay(display);
  return name;
#else
  return {};
#endif
}

QLocale::Language LanguageOfLayout(const QString& layout)
{
  // The layouts of the languages written from right to left and the common others; a name
  // that is a language code itself is read as one.
  static const QHash<QString, QLocale::Language> Languages = {
    {"us", QLocale::English},  {"gb", QLocale::English}, {"il", QLocale::Hebrew},    {"ara", QLocale::Arabic},
    {"eg", QLocale::Arabic},   {"iq", QLocale::Arabic},  {"sy", QLocale::Arabic},    {"ma", QLocale::Arabic},
    {"dz", QLocale::Arabic},   {"ir", QLocale::Persian}, {"af", QLocale::Persian},   {"jp", QLocale::Japanese},
    {"de", QLocale::German},   {"fr", QLocale::French},  {"ru", QLocale::Russian},   {"es", QLocale::Spanish},
    {"it", QLocale::Italian},  {"cn", QLocale::Chinese}, {"kr", QLocale::Korean},    {"gr", QLocale::Greek},
  };
  const QString base = layout.section(u'(', 0, 0).section(u':', 0, 0).trimmed().toLower();
  // The table goes before the language codes because some names mean something else there: "af" is
  // Persian here but Afrikaans as a language code.
  if (const auto it = Languages.constFind(base); it != Languages.constEnd())
    return *it;
  const QLocale::Language language = QLocale::codeToLanguage(base);
  return language == QLocale::C ? QLocale::AnyLanguage : language;
}
