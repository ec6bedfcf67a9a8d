// The functions the program finds in the module by name (foundation/ui/WebModule.h).

#include <QString>
#include <QWidget>

#include "web/CidScheme.h"
#include "web/ComposeWebEdit.h"
#include "web/MailBodyProfile.h"
#include "web/MailBodyWebView.h"
#include "web/ModuleHost.h"
#include "web/WebViewForm.h"

namespace
{
TWebHost* Host = nullptr;
}

TWebHost& ModuleHost()
{
  static TWebHost Empty;
  return Host ? *Host : Empty;
}

void SetModuleHost(TWebHost* Given)
{
  Host = Given;
}

extern "C"
{
  // Once, when the program has loaded the module: the host, and the schemes of mail pages,
  // which the engine must know before it makes its first profile.
  __attribute__((visibility("default"))) void ZelkWebInit(TWebHost* Given)
  {
    SetModuleHost(Given);
    static const bool Declared = [] {
      RegisterCidScheme();
      RegisterMailBodyScheme();
      return true;
    }();
    (void)Declared;
  }

  __attribute__((visibility("default"))) TMailBodyView* ZelkNewMailBodyView(QWidget* Parent)
  {
    return new TMailBodyWebView(Parent);
  }

  __attribute__((visibility("default"))) TComposeHTMLEdit* ZelkNewComposeHTMLEdit(QWidget* Parent)
  {
    return new TComposeWebEdit(Parent);
  }

  __attribute__((visibility("default"))) bool ZelkQueryCode(QWidget* Owner, const QString& URL, QString& Code)
  {
    return QueryCodeInWindow(Owner, URL, Code);
  }
}
