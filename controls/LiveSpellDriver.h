#pragma once

#include "controls/SpellDriver.h"

// The program's spelling for the formatted-text editors: live underlining with the right-click
// menu (TLiveSpelling) and the full check with its dialog (CheckSpelling).
class TLiveSpellDriver : public TSpellDriver
{
public:
  void StartLiveSpelling(QTextEdit& editor) override;
  void ClearLiveSpelling(QTextEdit& editor) override;
  bool Check(QTextEdit& editor) override;
};
