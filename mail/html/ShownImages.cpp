/*
 * Decides whether a message's remote pictures are held back, from two switches and an in-memory
 * set of allowed message ids. To show a message's pictures, its id is added first and the question
 * asked again.
 */
#include "mail/html/ShownImages.h"

#include <QSet>
#include <memory>

#include "model/mail/MailContacts.h"

bool BlockRemoteImages = true;
bool ShowImagesOfContacts = false;

namespace
{
// Made on first use; the windows ask on the main thread only.
std::unique_ptr<QSet<QString>> ShownImages;
}

void ShowImagesAddMsgID(const QString& MessageID)
{
  if (MessageID.isEmpty())
    return;
  if (!ShownImages)
    ShownImages = std::make_unique<QSet<QString>>();
  ShownImages->insert(MessageID);
}

bool HideImages(TDB& DB, const QString& MessageID, const QString& SenderAddress)
{
  if (!BlockRemoteImages)
    return false;
  if (ShowImagesOfContacts && MailContacts::EmailIsInContacts(DB, SenderAddress))
    return false;
  // Without a set no id was allowed yet, so the pictures stay hidden.
  return !(ShownImages && ShownImages->contains(MessageID));
}

void ResetShownImages()
{
  ShownImages.reset();
  BlockRemoteImages = true;
  ShowImagesOfContacts = false;
}
