#pragma once

#include <QLocale>
#include <QString>

// The keyboard layout the user types with, the stand-in of asking the thread's input locale.

// The short name of the layout group in use on the X display ("us", "il", "de"); empty when
// there is no X display to ask.
QString KeyboardLayoutName();

// The language an X layout name stands for: its country or language code, any variant in
// brackets or after a colon left aside. AnyLanguage for a name this table does not know.
QLocale::Language LanguageOfLayout(const QString& layout);
