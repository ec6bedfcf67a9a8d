/*
 * Writes a small language file of recognisable texts to a temporary folder and makes it the
 * current language until the object ends.
 */
#include "TestLanguage.h"

#include <QList>

#include "foundation/settings/LangStr.h"

namespace ZelkTest
{
TTestLanguage::TTestLanguage(std::initializer_list<int> MoreTexts,
                             std::initializer_list<std::pair<int, const char*>> OwnTexts)
{
  QByteArray Texts = "[Info]\nLanguageName=Test\nLanguageID=7F\n[Texts]\n";
  QList<int> Plain{80, 90, 93, 2607, 2628, 3303, 3307, 3322, 3325, 3326};
  Plain.append(QList<int>(MoreTexts));
  for (int Id : Plain)
    Texts += QByteArray::number(Id) + "=T" + QByteArray::number(Id) + "\n";
  // These texts take values, so 193 becomes "T193 %s %s %d %d"; 3345 below takes three strings
  // instead.
  for (int Id : {193, 2613, 3328, 3329})
    Texts += QByteArray::number(Id) + "=T" + QByteArray::number(Id) + " %s %s %d %d\n";
  Texts += "3345=T3345 %s %s %s\n";
  for (const auto& [Id, Text] : OwnTexts)
    Texts += QByteArray::number(Id) + "=" + Text + "\n";
  const QString File = FDir.File("Test.lng");
  WriteFile(File, Texts);
  // Languages loaded earlier are dropped first, which leaves the test file as the only one.
  ClearLanguages();
  SetLanguage(AddLanguageFile(File));
}

TTestLanguage::~TTestLanguage()
{
  ClearLanguages();
}
}
