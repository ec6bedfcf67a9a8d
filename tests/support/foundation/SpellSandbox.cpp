/*
 * Gives the global spell checker a private dictionary folder for a test, and reads back which
 * words a document shows as misspelt. The checker is deactivated before its folder changes, both
 * on entry and on exit, so that no dictionary stays active across the switch.
 */
#include "SpellSandbox.h"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"

namespace ZelkTest
{
TSpellSandbox::TSpellSandbox() : FFolder(FDir.Path() + "/Dict/"), FSavedNotActive(Params::Options.SpellNotActiveDict)
{
  QDir().mkpath(FFolder);
  for (const char* Extension : {".aff", ".dic"})
    QFile::copy(QStringLiteral("/usr/share/hunspell/en_US") + Extension, FFolder + "en_US" + Extension);
  Spell().Deactivate();
  Params::Options.SpellNotActiveDict.clear();
  Spell().SetDictionaryFolder(FFolder);
  Spell().ResetIgnoreAndReplace();
}

TSpellSandbox::~TSpellSandbox()
{
  Spell().Deactivate();
  Spell().ResetIgnoreAndReplace();
  Spell().SetDictionaryFolder(QString());
  Params::Options.SpellNotActiveDict = FSavedNotActive;
}

QStringList SpellMarkedWords(QTextDocument* Document)
{
  QStringList Words;
  for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next())
    for (const QTextLayout::FormatRange& Range : Block.layout()->formats())
      if (Range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        Words << Block.text().mid(Range.start, Range.length);
  return Words;
}
}
