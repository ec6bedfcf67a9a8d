/*
 * Parses an address list text and gathers the entries whose address fails IsEmail; a text that
 * yields no entries passes.
 */
#include "mail/RecipientCheck.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/text/URLScan.h"
#include "model/mail/mime/MailAddress.h"

#include <QStringList>

namespace
{
constexpr int InvalidAddressesText = /*lang*/ 6211;
constexpr int ErrorCaption = /*lang*/ 80;
}

bool CheckAddress(const QString& Text, bool Report)
{
  QStringList Invalid;
  for (const TMailAddress& Item : ParseMailAddresses(Text))
    if (!IsEmail(Item.Address))
      Invalid << (Item.Address.isEmpty() ? Item.Name : Item.Address);
  // Without Report the check stays silent, as ReplyRecipients needs when it tests a Reply-To list.
  if (Report && !Invalid.isEmpty())
    PromptMessageBox(GetLangStr(InvalidAddressesText).replace(QLatin1String("%s"), Invalid.join(QStringLiteral(", "))),
                     GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
  return Invalid.isEmpty();
}
