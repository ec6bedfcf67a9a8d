// What the translation client reads from outside: an HTML body's text runs (taken out and put
// back), and the service's answers to a detection, a translation and the language list. The
// readers raise nothing; a body whose runs are put back unchanged is the body again.
#include "FuzzSupport.h"

#include "mail/translate/TranslateClient.h"
#include "mail/translate/TranslateLanguages.h"
#include "mail/translate/TranslateTokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const QByteArray Input = ZelkFuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 4)
  {
    case 0:
    {
      const QString HTML = QString::fromUtf8(Input);
      QStringList Runs = HTMLToTexts(HTML);
      qsizetype Length = 0;
      for (const QString& Run : Runs)
        Length += Run.size();
      ZelkFuzz::Check(HTMLTextsCount(HTML) == Length, "the count is the runs' length");
      ZelkFuzz::CheckEqual(HTMLFromTexts(HTML, Runs), HTML, "runs put back unchanged give the body");
      ZelkFuzz::Check(Runs.isEmpty(), "the runs are consumed");
      TranslateRequestBody(HTML, true);
      break;
    }
    case 1:
      ReadDetectAnswer(Input);
      break;
    case 2:
      ReadTranslateAnswer(Input);
      break;
    default:
      for (const TATLanguage& Language : ReadLanguagesJSON(Input))
        Language.NatNameOn(QStringLiteral("de"));
      break;
  }
  return 0;
}
