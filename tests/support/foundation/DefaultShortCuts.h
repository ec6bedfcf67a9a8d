#pragma once

#include "foundation/settings/NameValueList.h"
#include "foundation/settings/Params.h"

namespace ZelkTest
{
// While it lives, every command has the key of a first start, as the program reads them; the
// keys before come back as it ends.
class TDefaultShortCuts
{
public:
  TDefaultShortCuts() : FSaved(Params::ShortCuts.Values), FEnabled(Params::ShortCuts.Enabled)
  {
    Params::ShortCuts.Enabled = true;
    for (const Params::TShortCutRow& Row : Params::ShortCutTable)
      if (Row.Id != 0)
        Params::SetShortCut(Row.Id, Row.Default);
  }
  ~TDefaultShortCuts()
  {
    Params::ShortCuts.Values = FSaved;
    Params::ShortCuts.Enabled = FEnabled;
  }
  TDefaultShortCuts(const TDefaultShortCuts&) = delete;
  TDefaultShortCuts& operator=(const TDefaultShortCuts&) = delete;

private:
  TNameValueList FSaved;
  bool FEnabled;
};
}  // namespace ZelkTest
