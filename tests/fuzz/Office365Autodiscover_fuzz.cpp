// The Office 365 autodiscover reader on any reply, whatever the service or whoever sits on the
// line sends: it answers without throwing, crashing or reading past the reply. (Which replies it
// takes is the unit tests'; the JSON may spell the host with escapes, so the raw bytes tell
// nothing here.)
#include "FuzzSupport.h"

#include "mail/setup/Autodiscover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  IsOffice365Autodiscover(ZelkFuzz::Bytes(data, size), QStringLiteral("outlook.office365.com"));
  return 0;
}
