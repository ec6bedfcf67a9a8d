#pragma once

#include <QString>
#include <QStringList>

class QTextDocument;

#include "TestSupport.h"

namespace ZelkTest
{
// While it lives, the program's spell checker uses a dictionary folder of its own holding the
// system's en_US dictionary (hunspell-en-us), with no user dictionary, ignored words or
// corrections; afterwards it has no dictionaries and its usual folder again.
class TSpellSandbox
{
public:
  TSpellSandbox();
  ~TSpellSandbox();
  TSpellSandbox(const TSpellSandbox&) = delete;
  TSpellSandbox& operator=(const TSpellSandbox&) = delete;

  QString Folder() const { return FFolder; }

private:
  TempDir FDir;
  QString FFolder;
  QString FSavedNotActive;
};

// The words of the document drawn with the spell-error underline, in document order.
QStringList SpellMarkedWords(QTextDocument* Document);
}
