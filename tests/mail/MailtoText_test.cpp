/*
 * Runs tables of texts through the three functions that read a mailto text: DecodeString turns
 * percent codes into characters, ReadMailtoText splits a text into compose fields, and
 * ComposeParamKind decides which kind of text it is. Each table row carries a name that is printed
 * when it fails, and a failing row does not stop the rest. No database or window is needed.
 */
#include <gtest/gtest.h>

#include "mail/MailtoText.h"

namespace
{
struct TDecodeCase
{
  const char* Name;
  QString Text;
  QString Decoded;
};

TEST(MailtoTextTest, DecodeStringReadsPercentBytesAsUtf8)
{
  // Decoding makes a single pass: %2541 gives %41 and not A. A percent sign without two hex digits
  // stays as it is. Bytes that form no valid UTF-8 become the character of the same number, so a
  // lone %E9 gives é, and in %C3x%A9 the x breaks the pair, leaving Ã and © on either side.
  const TDecodeCase Cases[] = {
    {"at sign and blank", QStringLiteral("a%40b%20c"), QStringLiteral("a@b c")},
    {"lower-case digits", QStringLiteral("%3a%3F"), QStringLiteral(":?")},
    {"decoded percent not decoded again", QStringLiteral("%2541"), QStringLiteral("%41")},
    {"two-byte UTF-8", QStringLiteral("%C3%A9t%C3%A9"), QStringLiteral("été")},
    {"four-byte UTF-8 to a surrogate pair", QStringLiteral("%F0%9F%98%80"), QStringLiteral("😀")},
    {"percent without digits", QStringLiteral("100% sure"), QStringLiteral("100% sure")},
    {"percent with one hex digit", QStringLiteral("%4g"), QStringLiteral("%4g")},
    {"percent at the end", QStringLiteral("a%"), QStringLiteral("a%")},
    {"percent and one digit at the end", QStringLiteral("a%4"), QStringLiteral("a%4")},
    {"invalid UTF-8 kept byte by byte", QStringLiteral("caf%E9"), QStringLiteral("café")},
    {"UTF-8 sequence cut by a plain character", QStringLiteral("%C3x%A9"), QStringLiteral("Ãx©")},
    {"characters beyond ASCII stay", QStringLiteral("été%20x"), QStringLiteral("été x")},
    {"empty", QString(), QString()},
  };
  for (const TDecodeCase& Case : Cases)
    EXPECT_EQ(DecodeString(Case.Text), Case.Decoded) << Case.Name;
}

// Fields is filled by position: To, Cc, Bcc, Subject, Body, AttachMessages. A change of that order
// in TMailtoFields would shift the expected values of the table.
struct TMailtoCase
{
  const char* Name;
  QString Text;
  TMailtoFields Fields;
};

// The text is split at the question mark, the ampersands and the first equals sign before anything
// is decoded. So x%26cc%3Dy stays one subject, x&cc=y, and fills no Cc.
TEST(MailtoTextTest, ReadMailtoTextFillsTheFieldsOfKnownKeys)
{
  // An item without a key or without an equals sign is skipped and reading goes on, but an empty
  // item ends it: after s&&cc=c the Cc stays empty.
  const TMailtoCase Cases[] = {
    {"address, subject and copy",
     QStringLiteral("a%40b.example?subject=Hello%20there&cc=c@d.example"),
     {QStringLiteral("a@b.example"), QStringLiteral("c@d.example"), {}, QStringLiteral("Hello there"), {}, {}}},
    {"address alone", QStringLiteral("x@y.example"), {QStringLiteral("x@y.example"), {}, {}, {}, {}, {}}},
    {"keys in any case",
     QStringLiteral("?Subject=S&CC=c&Bcc=b&BODY=line%0D%0Anext&AttachMessages=12,13"),
     {{}, QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("S"), QStringLiteral("line\r\nnext"),
      QStringLiteral("12,13")}},
    {"UTF-8 subject", QStringLiteral("a@b?subject=%C3%A9t%C3%A9"), {QStringLiteral("a@b"), {}, {}, QStringLiteral("été"), {}, {}}},
    {"item without equals ignored", QStringLiteral("a@b?subject&cc=c"), {QStringLiteral("a@b"), QStringLiteral("c"), {}, {}, {}, {}}},
    {"item with equals first ignored", QStringLiteral("a@b?=x&subject=s"), {QStringLiteral("a@b"), {}, {}, QStringLiteral("s"), {}, {}}},
    {"two ampersands end the parsing",
     QStringLiteral("a@b?subject=s&&cc=c"), {QStringLiteral("a@b"), {}, {}, QStringLiteral("s"), {}, {}}},
    {"unknown key ignored", QStringLiteral("a@b?in-reply-to=x&subject=s"), {QStringLiteral("a@b"), {}, {}, QStringLiteral("s"), {}, {}}},
    {"value split at the first equals", QStringLiteral("?subject=a=b"), {{}, {}, {}, QStringLiteral("a=b"), {}, {}}},
    {"decoded ampersand and question mark stay in the value",
     QStringLiteral("a%3Fb@c?subject=x%26cc%3Dy"), {QStringLiteral("a?b@c"), {}, {}, QStringLiteral("x&cc=y"), {}, {}}},
    {"trailing ampersand", QStringLiteral("a@b?subject=s&"), {QStringLiteral("a@b"), {}, {}, QStringLiteral("s"), {}, {}}},
  };
  for (const TMailtoCase& Case : Cases)
  {
    const TMailtoFields Got = ReadMailtoText(Case.Text);
    // The fields are compared one at a time, so a failure shows which one differs.
    EXPECT_EQ(Got.To, Case.Fields.To) << Case.Name;
    EXPECT_EQ(Got.Cc, Case.Fields.Cc) << Case.Name;
    EXPECT_EQ(Got.Bcc, Case.Fields.Bcc) << Case.Name;
    EXPECT_EQ(Got.Subject, Case.Fields.Subject) << Case.Name;
    EXPECT_EQ(Got.Body, Case.Fields.Body) << Case.Name;
    EXPECT_EQ(Got.AttachMessages, Case.Fields.AttachMessages) << Case.Name;
  }
}

// A link or a received message must never reach the window's own quick-reply form, whose
// "Files" item attaches local files: such texts add nothing, or stay plain mailto values.
TEST(MailtoTextTest, OutsideTextsNeverTakeTheQuickReplyForm)
{
  // The template marker counts only as the whole text; one more character makes it None. Other
  // texts that begin with three dollar signs give None too, while the same signs later in a text
  // leave it Mailto.
  const struct
  {
    const char* Name;
    QString Text;
    TComposeParamKind Kind;
  } Cases[] = {
    {"empty", QString(), TComposeParamKind::None},
    {"template marker", QStringLiteral("$$$template$$$"), TComposeParamKind::Template},
    {"template marker with more", QStringLiteral("$$$template$$$x"), TComposeParamKind::None},
    {"quick-reply form", QStringLiteral("$$$qr$$$=\"Files=/etc/passwd\""), TComposeParamKind::None},
    {"other dollar text", QStringLiteral("$$$other"), TComposeParamKind::None},
    {"mailto text", QStringLiteral("a@b?subject=s"), TComposeParamKind::Mailto},
    {"quick-reply form inside a mailto text", QStringLiteral("a@b?subject=$$$qr$$$=Files=/etc/passwd"),
     TComposeParamKind::Mailto},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ComposeParamKind(Case.Text), Case.Kind) << Case.Name;

  // Being Mailto is harmless only if the parser gives the form no meaning either: the value is cut
  // at its first equals sign, and the rest, Files= included, remains plain subject text.
  const TMailtoFields Fields = ReadMailtoText(QStringLiteral("a@b?subject=$$$qr$$$=Files=/etc/passwd"));
  EXPECT_EQ(Fields.To, QStringLiteral("a@b"));
  EXPECT_EQ(Fields.Subject, QStringLiteral("$$$qr$$$=Files=/etc/passwd"));
  EXPECT_TRUE(Fields.AttachMessages.isEmpty());
}
}
