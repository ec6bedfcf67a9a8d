/*
 * Checks the steps between a mail text and the translation service without any network: cutting
 * HTML into runs, building paths and bodies, reading answers and putting translations back.
 * HTMLToTexts and HTMLFromTexts have to agree on which runs count and in what order, because a
 * translation finds its run by position alone. The cases stand in tables whose labels are printed
 * when a check fails.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mail/translate/TranslateClient.h"
#include "mail/translate/TranslateTokens.h"

// The text runs of an HTML body taken out for translation and put back: what is a run, what
// never is, and how fewer or more translations than runs come back.
namespace
{
// A run is taken when a tag follows it, so words before the first tag count and words after the
// last one do not. The greater-than sign inside the script must not end the element early, or the
// rest of the script would be sent as text.
TEST(TranslateTokensTest, OnlyVisibleRunsWithLettersAreTakenOut)
{
  const struct
  {
    const char* Name;
    const char* HTML;
    QStringList Runs;
  } Cases[] = {
    {"runs between tags, spaces kept", "<p>Hello world</p><p> Good day </p>", {"Hello world", " Good day "}},
    {"a one-letter run", "<b>I</b><i>am here</i>", {"am here"}},
    {"digits and punctuation", "<td>12.50 %</td><td>-- 3:00 --</td><td>x1</td>", {"x1"}},
    {"blank runs", "<p>  </p><p>\r\n</p><p>ok</p>", {"ok"}},
    {"a style element", "<style>p { color: red }</style><p>Text</p>", {"Text"}},
    {"a style tag in capitals", "<STYLE type=text/css>body { font: Arial }</STYLE><p>Text</p>", {"Text"}},
    {"a script element", "<script>var greeting = 'hello';</script><p>Text</p>", {"Text"}},
    {"a script with a greater-than inside", "<script>if (a > b) alert('hi')</script><p>After</p>", {"After"}},
    {"tag attributes are no text", "<a title=\"Read me\" href=\"x\">Link text</a>", {"Link text"}},
    {"text after the last tag", "<p>First</p>Trailing words", {"First"}},
    {"text before the first tag", "Leading words<br>", {"Leading words"}},
    {"nothing", "", {}},
    {"an unclosed tag", "<p>Start<b class='x", {"Start"}},
  };
  for (const auto& Case : Cases)
  {
    EXPECT_EQ(HTMLToTexts(Case.HTML), Case.Runs) << Case.Name;
    // HTMLTextsCount gives characters, not runs, and the outer spaces count: "Hello world" and "
    // Good day " make 11 + 10 = 21.
    qsizetype Length = 0;
    for (const QString& Run : Case.Runs)
      Length += Run.size();
    EXPECT_EQ(HTMLTextsCount(Case.HTML), Length) << Case.Name;
  }
}

// The paragraph with 5 has no letter and uses up no translation, so the second one goes to "Two
// days". The less-than sign in the script must not be taken for the start of a tag.
TEST(TranslateTokensTest, TranslationsReplaceTheRunsInOrderAndLeaveTheMarkup)
{
  const QString HTML = "<style>p{}</style><p>One day</p><p>5</p><p>Two days</p><script>x<y</script><p>Three</p>";
  const struct
  {
    const char* Name;
    QStringList Runs;
    const char* Result;
  } Cases[] = {
    {"as many as runs", {"Ein Tag", "Zwei Tage", "Drei"},
     "<style>p{}</style><p>Ein Tag</p><p>5</p><p>Zwei Tage</p><script>x<y</script><p>Drei</p>"},
    {"fewer: the rest stays", {"Ein Tag"},
     "<style>p{}</style><p>Ein Tag</p><p>5</p><p>Two days</p><script>x<y</script><p>Three</p>"},
    {"none", {}, "<style>p{}</style><p>One day</p><p>5</p><p>Two days</p><script>x<y</script><p>Three</p>"},
    {"more: the extra ones follow the end", {"A1", "B2", "C3", "D4"},
     "<style>p{}</style><p>A1</p><p>5</p><p>B2</p><script>x<y</script><p>C3</p>D4"},
  };
  for (const auto& Case : Cases)
  {
    // A copy, because HTMLFromTexts empties the list it is given, whether its entries replaced a
    // run or were left over, and the table is const.
    QStringList Runs = Case.Runs;
    EXPECT_EQ(HTMLFromTexts(HTML, Runs), Case.Result) << Case.Name;
    EXPECT_TRUE(Runs.isEmpty()) << Case.Name;
  }
}

// Spaces do not count towards the two characters, so " a " fails. One letter is enough beside a
// digit, as in "a1", and letters outside ASCII count too.
TEST(TranslateTokensTest, CheckStrWantsTwoCharactersAndALetter)
{
  const struct
  {
    const char* Run;
    bool Worth;
  } Cases[] = {{"ab", true}, {" a ", false}, {"a1", true}, {"42", false}, {"!?", false}, {"\u00e9t\u00e9", true}, {"", false}};
  for (const auto& Case : Cases)
    EXPECT_EQ(CheckStr(QString::fromUtf8(Case.Run)), Case.Worth) << Case.Run;
}

// The limit itself is already too much. 998 + 2 = 1,000 for each run, so 49 runs make 49,000 and
// are sent, while 50 make 50,000 and are not. Likewise 5 × 9,999 = 49,995 passes and 5 × 10,000
// does not.
TEST(TranslateTokensTest, AnHTMLBodyWhoseRunsReachTheLimitSendsNoRuns)
{
  // Each run counts with a line end after it: 2 characters more.
  const auto Body = [](qsizetype RunLength, int Runs) {
    QString HTML;
    for (int I = 0; I < Runs; ++I)
      HTML += "<p>" + QString(RunLength, u'a') + "</p>";
    // Parsed back so that elements can be counted; past the limit the body is still valid JSON, an
    // empty array.
    return nlohmann::ordered_json::parse(TranslateRequestBody(HTML, true).toStdString());
  };
  EXPECT_EQ(Body(998, 49).size(), 49u) << "49 × 1,000 characters";
  EXPECT_EQ(Body(998, 50).size(), 0u) << "50 × 1,000 characters";
  EXPECT_EQ(Body(9997, 5).size(), 5u) << "just below";
  EXPECT_EQ(Body(9998, 5).size(), 0u) << "exactly 50,000";
}

TEST(TranslateTokensTest, RequestBodiesAreCompactJSONWithEscapedNonASCII)
{
  EXPECT_EQ(DetectRequestBody("Gr\u00fc\u00dfe \"Ann\""), R"([{"Text":"Gr\u00fc\u00dfe \"Ann\""}])");
  // Without the HTML flag the whole string is one text, tags included. With it, "x" and " a " drop
  // out as single letters and one run is left.
  EXPECT_EQ(TranslateRequestBody("<b>x</b> a <i>Hallo Welt</i>", false), R"([{"Text":"<b>x</b> a <i>Hallo Welt</i>"}])");
  EXPECT_EQ(TranslateRequestBody("<b>x</b> a <i>Hallo Welt</i>", true), R"([{"Text":"Hallo Welt"}])");
  // "from=" is there even without a source language; textType is added for HTML alone.
  EXPECT_EQ(TranslatePath("en", "", false), "/translate?api-version=3.0&to=en&from=");
  EXPECT_EQ(TranslatePath("en", "de", true), "/translate?api-version=3.0&to=en&from=de&textType=html");
}

// Input of another shape gives an empty result. The flag must be a JSON boolean: the string "true"
// does not count.
TEST(TranslateTokensTest, AnswersAreReadAsFarAsTheyMakeSense)
{
  const struct
  {
    const char* Name;
    const char* JSON;
    const char* Detected;
  } Detections[] = {
    {"with alternatives",
     R"([{"language":"de","score":0.9,"isTranslationSupported":true,"alternatives":[{"language":"fr","isTranslationSupported":true},{"language":"xx","isTranslationSupported":false}]}])",
     "de,fr"},
    {"an unsupported main language", R"([{"language":"tlh","isTranslationSupported":false}])", ""},
    {"not an array", R"({"error":{"code":401000}})", ""},
    {"no JSON", "<html>", ""},
    {"wrong types", R"([{"language":7,"isTranslationSupported":"true"},1,null])", ""},
  };
  for (const auto& Case : Detections)
    EXPECT_EQ(ReadDetectAnswer(Case.JSON), Case.Detected) << Case.Name;

  // Each element gives its first translation, so "Salut" is passed over. Elements without a
  // translation are skipped and leave no empty entry, which makes the list shorter than the
  // answer.
  EXPECT_EQ(ReadTranslateAnswer(R"([{"translations":[{"text":"Hello","to":"en"},{"text":"Salut"}]},{"x":1},{"translations":[]},{"translations":[{"text":"World"}]}])"),
            (QStringList{"Hello", "World"}));
  EXPECT_EQ(ReadTranslateAnswer(R"({"translations":[{"text":"Hello"}]})"), QStringList());
}
}
