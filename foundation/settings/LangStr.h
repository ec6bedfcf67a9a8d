#pragma once

#include "foundation/core/LangTexts.h"
#include "platform/core/Exception.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The language files: finding them, choosing one and loading its texts, which everyone reads
// by number (GetLangStr, foundation/core/LangTexts.h).
//
// A language file ("*.lng") is a UTF-8 INI file: [Info] "LanguageName", "LanguageID"
// (the Windows language id in hexadecimal, "0409" or "09"), "TranslatorName",
// "TranslatorURL"; [Texts] one text per decimal id. A "|" inside a text is a line break
// or separates the segments of a text with several segments (the items of a list,
// singular and plural).
//
// The texts are loaded on the main thread at start or on a language switch and read
// from any thread afterwards.

struct TLanguage
{
  QString Name;
  int32_t ID = 0;
  QString FileName;
  QString TranslatorName;
  QString TranslatorURL;
};

// The language files found, in the order found.
const std::vector<TLanguage>& Languages();
// The index of the current language, -1 before the first selection.
int CurrentLanguage();

// Finds the language files beside the program (ProgramFolder + "Languages/", else the
// program folder itself) and selects the start language: [Options] "LanguageFile" when
// it names a language file, else the user's locale, else English (id 9), else the first
// file. Returns false when no language file was found at all.
bool InitLang();
// The same for a given program folder and user locale id.
bool InitLang(const QString& programFolder, int32_t userLocaleId);
void ClearLanguages();

// The index of the file in the language table, adding it when new; -1 when the file
// has no language name.
int AddLanguageFile(const QString& fileName);
void LoadLangFiles(const QString& folder);
// Makes the language current and loads its texts; an index outside the table or equal
// to the current one does nothing.
void SetLanguage(int index);
int GetLanguage(int32_t languageId);

// The Windows language id ("LCID") of a locale, 0 for the C locale or an unknown language.
int32_t LocaleToLanguageId(const QLocale& locale);
// "0419" → 0x0419, "19" → 0x19: two hexadecimal digits at a time, other characters
// count as 0, an odd last digit is ignored.
int32_t ParseLanguageId(const QString& text);

// No language file could be found: the program cannot show a single text.
ZELK_DECLARE_EXCEPTION(ELanguageFileError, Exception)
