#include "ScopedCodePage.h"

#include "foundation/settings/Params.h"
#include "platform/firebird/FbClient.h"

namespace ZelkTest
{
TScopedCodePage::TScopedCodePage(const QString& Page) : FSaved(Params::Options.AnsiCodePage)
{
  Params::Options.AnsiCodePage = Page;
  Fb::SetAnsiCodePage(Page.toLatin1());
}

TScopedCodePage::~TScopedCodePage()
{
  Params::Options.AnsiCodePage = FSaved;
  Fb::SetAnsiCodePage(FSaved.toLatin1());
}
}
