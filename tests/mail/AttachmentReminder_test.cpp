/*
 * Runs a table of bodies through AttachmentReminderText, which cuts a body and subject down to the
 * text to search, and passes the result to FirstAttachmentKeyword. Each row names the keyword that
 * must come back, or none.
 */
#include <gtest/gtest.h>

#include "mail/AttachmentReminder.h"

namespace
{
// Rows with "Attached" and "ENCLOSED" expect these spellings back, so a match ignores case and
// returns the list's entry, not the body's word.
const QStringList Keywords{"attach", "enclosed"};
const QString Marker = QStringLiteral("----- Forwarded message -----");

TEST(AttachmentReminder, OnlyTheUsersOwnNewTextMentionsAnAttachment)
{
  const struct
  {
    const char* Name;
    QString Body;
    bool Html;
    QString Subject;
    QString ForwardMarker;
    // A row without a match leaves this null; QString compares null and empty as equal, so either
    // result passes.
    QString Found;
  } Cases[] = {
    {"plain new text", "See the Attached plan", false, {}, {}, "attach"},
    {"plain quoted line only", "Thanks\r\n > I attach the plan\r\n>", false, {}, {}, {}},
    {"HTML new text", "<div>plan ENCLOSED</div><blockquote>x</blockquote>", true, {}, {}, "enclosed"},
    {"HTML quote block only", "<div>Thanks</div><BlockQuote><div>attached</div></BlockQuote>", true, {}, {}, {}},
    {"nested quote blocks", "<blockquote>a<blockquote>b</blockquote>attach</blockquote><p>ok</p>", true, {}, {}, {}},
    {"an unclosed quote block runs to the end", "<p>ok</p><blockquote>a<p>attach</p>", true, {}, {}, {}},
    {"text after a closed nested block counts", "<blockquote>a<blockquote>b</blockquote>c</blockquote>attach", true,
     {}, {}, "attach"},
    {"forwarded part only", "FYI\r\n" + Marker + "\r\nFile attached", false, {}, Marker, {}},
    {"forward with its own mention", "attach\r\n" + Marker + "\r\nx", false, {}, Marker, "attach"},
    {"a new message's subject", "Hello", false, "Plan attached", {}, "attach"},
    {"nothing", "Hello", false, "Plan", {}, {}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FirstAttachmentKeyword(AttachmentReminderText(Case.Body, Case.Html, Case.Subject, Case.ForwardMarker),
                                     Keywords),
              Case.Found)
        << Case.Name;
}
} // namespace
