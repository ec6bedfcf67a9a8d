// The token field's split of typed, pasted and dropped text (clipboard and drag text come from
// outside) and its address protection.
#include "FuzzSupport.h"

#include "foundation/text/TokenText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);
  for (int mode = 0; mode < 8; ++mode)
  {
    const bool email = mode & 1;
    const TTokenSplit split = SplitTypedTokens(text, email, mode & 2, mode & 4);
    if (!email)
      for (const QString& entry : split.Entries)
        ZelkFuzz::Check(!entry.isEmpty() && !entry.contains(u' '), "a tag token is a word");
    ZelkFuzz::Check(!split.Remaining.contains(u','), "typed text keeps no separator");
    QStringList tokens;
    int position = email ? 0 : -1;
    InsertTokens(tokens, split.Entries, position);
    for (const QString& token : tokens)
      ZelkFuzz::Check(!token.isEmpty() && token == token.trimmed(), "tokens are trimmed and not empty");
  }
  // Unprotecting undoes protecting, whatever markers the text holds of its own; protection
  // keeps one blank of those before "<".
  QString plain = text;
  while (plain.contains(QStringLiteral("  <")))
    plain.replace(QStringLiteral("  <"), QStringLiteral(" <"));
  ZelkFuzz::CheckEqual(plain, EmailsUnprotect(EmailsProtect(text)), "protection is undone");
  // Tag text reads no quoting back; tag names hold no quotes.
  if (!text.contains(u'"'))
    ZelkFuzz::CheckEqual(TextToTags(TagsToText(TextToTags(text))), TextToTags(text), "tag text reads back");
  TextToEmails(text);
  return 0;
}
