#pragma once

class QTextEdit;

// The spell checker behind the formatted-text editors: one for the whole program, installed
// by whoever provides spelling (SetSpellDriver). Without one, editors check nothing and a
// full check ends at once as if it had run through.
class TSpellDriver
{
public:
  virtual ~TSpellDriver() = default;

  // Marks misspelt words as the user types, from now on.
  virtual void StartLiveSpelling(QTextEdit& editor) = 0;
  // Removes the marks of live spelling.
  virtual void ClearLiveSpelling(QTextEdit& editor) = 0;
  // Checks the whole text from its start with the check dialog; false when the user
  // cancelled it.
  virtual bool Check(QTextEdit& editor) = 0;
};

// Null until spelling is installed. The driver must outlive the editors that use it.
TSpellDriver* SpellDriver();
void SetSpellDriver(TSpellDriver* driver);
