/*
 * Creates the HTML editor through a factory function looked up by name in the web module.
 */
#include "mail/ui/ComposeHTMLEdit.h"

#include "mail/ui/MailBodyHost.h"

TComposeHTMLEdit* NewComposeHTMLEdit(QWidget* Parent)
{
  using TNew = TComposeHTMLEdit* (*)(QWidget*);
  return reinterpret_cast<TNew>(MailWebFunction("ZelkNewComposeHTMLEdit"))(Parent);
}
