#include "ScopedCodePage.h"

#include "foundation/settings/Params.h"
#include "foundation/text/Charsets.h"
#include "platform/firebird/FbClient.h"

namespace ZelkTest
{
// The text layer is told too: it reads the setting only where the settings' file is linked
// into the program and has bound it.
TScopedCodePage::TScopedCodePage(const QString& Page)
  : FSaved(Params::Options.AnsiCodePage), FSavedText(AnsiCharSet())
{
  SetAnsiCharSet(Page);
  Params::Options.AnsiCodePage = Page;
  Fb::SetAnsiCodePage(Page.toLatin1());
}

TScopedCodePage::~TScopedCodePage()
{
  SetAnsiCharSet(FSavedText);
  Params::Options.AnsiCodePage = FSaved;
  Fb::SetAnsiCodePage(FSaved.toLatin1());
}
}
