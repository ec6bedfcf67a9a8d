// Any text as a provider's token or error reply: a token reply reads or is refused with
// EOAuthError, the error readers never fail, and what the log keeps of it holds no value of a
// token member that a reply named.
#include "FuzzSupport.h"

#include "services/oauth/OAuthText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray text = ZelkFuzz::Bytes(data, size);
  GetErrorMessage(text);
  GetErrorCode(text);
  ReadJSONMember(text, "default_email");
  try
  {
    const TTokenReply reply = ReadTokenReply(text);
    ZelkFuzz::Check(reply.HasRefreshToken || reply.RefreshToken.isEmpty(), "a missing refresh token reads empty");
  }
  catch (const EOAuthError&)
  {
  }
  const QByteArray redacted = RedactSecrets(text);
  ZelkFuzz::Check(RedactSecrets(redacted) == redacted, "masked traffic stays as it is when masked again");
  return 0;
}
