/*
 * Finds the hyperlinks in a formatted text that point at a renamed target and replaces the
 * captions that still show the old name. RewriteHTML and RewriteRTF each walk their text from link
 * to link and cut out target and caption; the shared templates then decide, TargetOf how the
 * target relates to the URL and NewCaption whether the caption changes. The RTF walk converts the
 * URL and the names with RTFString first, so both sides are compared in escaped form. A separate
 * table holds one rewriter per item type.
 */
#include "model/items/LinkCaptions.h"

#include <array>
#include <optional>

#include "model/items/RTFString.h"

namespace
{
const QByteArray FieldStart = QByteArrayLiteral("{\\field{\\*\\fldinst HYPERLINK \"");
const QByteArray ResultStart = QByteArrayLiteral("\"}{\\fldrslt \\plain ");

// Built on first use, so a rewriter can be installed during static initialization, whatever order
// the source files are initialized in.
std::array<TLinkCaptionRewriter, ItemTypeCount>& Rewriters()
{
  static std::array<TLinkCaptionRewriter, ItemTypeCount> List;
  return List;
}

enum TTarget
{
  tgOther,
  tgExact,
  tgPart,
};

// What a hyperlink whose URL is Target names, for a rename of URL.
template <typename S>
TTarget TargetOf(const S& Target, const S& URL)
{
  if (Target == URL)
    return tgExact;
  // The size check comes first because it keeps the index inside Target. With the URL /notes/12,
  // /notes/12/3 is a part and /notes/123 is not.
  if (Target.size() > URL.size() && Target.startsWith(URL) && Target[URL.size()] == '/')
    return tgPart;
  return tgOther;
}

template <typename S>
S WithoutLineBreaks(S Text)
{
  Text.replace('\r', S());
  Text.replace('\n', S());
  return Text;
}

// The new caption of a hyperlink to Target, or nothing when it keeps its caption. The names are
// given in the form of the text (RTF names in their RTF form).
template <typename S>
std::optional<S> NewCaption(const TLinkCaptionRename& Rename, TTarget Target, const S& Caption, const S& OldName,
                            const S& NewName, const S& NoteSubject)
{
  if (Target == tgOther)
    return std::nullopt;
  // Matching and building both use the caption without line breaks, so a rewritten caption also
  // loses them in the part it keeps.
  const S Plain = WithoutLineBreaks(Caption);
  switch (Rename.Mode)
  {
    case TLinkCaptionRename::Exact:
      if (Target == tgExact && !OldName.isEmpty() && Plain == OldName)
        return NewName;
      break;
    case TLinkCaptionRename::Item:
      if (OldName.isEmpty())
        break;
      if (Target == tgExact && Plain == OldName)
        return NewName;
      if (Target == tgPart && Plain.startsWith(OldName + S(" (")))
        return NewName + Plain.mid(OldName.size());
      break;
    case TLinkCaptionRename::NoteTab:
    {
      // With the subject Trip and a rename from Plan to Route, "Trip (Plan)" becomes "Trip
      // (Route)".
      const S Open = NoteSubject + S(" (");
      if (!OldName.isEmpty() && Plain == Open + OldName + S(")"))
        return Open + NewName + S(")");
      break;
    }
  }
  return std::nullopt;
}
}

bool TLinkCaptionRename::RewriteHTML(QString& Text) const
{
  const QString Search = QLatin1String("<a href=\"") + URL;
  bool Changed = false;
  for (qsizetype Hit = Text.indexOf(Search); Hit >= 0;)
  {
    // Nine characters precede the URL in Search. The target is read up to its closing quote, since
    // Search matched only its beginning.
    const qsizetype TargetStart = Hit + 9;
    const qsizetype Quote = Text.indexOf(QLatin1String("\">"), Hit + Search.size());
    if (Quote < 0)
      break;
    const qsizetype Start = Quote + 2;
    const qsizetype End = Text.indexOf(QLatin1String("</a>"), Start);
    if (End < 0)
      break;
    const TTarget Target = TargetOf(Text.mid(TargetStart, Quote - TargetStart), URL);
    const auto Caption = NewCaption(*this, Target, Text.mid(Start, End - Start), OldName, NewName, NoteSubject);
    qsizetype Reached = End;
    if (Caption)
    {
      Text.replace(Start, End - Start, *Caption);
      Changed = true;
      // The new caption may differ in length, so End no longer holds; the search resumes right
      // behind the new text.
      Reached = Start + Caption->size();
    }
    Hit = Text.indexOf(Search, Reached);
  }
  return Changed;
}

bool TLinkCaptionRename::RewriteRTF(QByteArray& RTF) const
{
  const QByteArray URLForm = RTFString(URL);
  const QByteArray OldForm = RTFString(OldName);
  const QByteArray NewForm = RTFString(NewName);
  const QByteArray SubjectForm = RTFString(NoteSubject);
  bool Changed = false;
  for (qsizetype Field = RTF.indexOf(FieldStart); Field >= 0;)
  {
    const qsizetype TargetStart = Field + FieldStart.size();
    const qsizetype Result = RTF.indexOf(ResultStart, TargetStart);
    if (Result < 0)
      break;
    qsizetype Reached = Result;
    const TTarget Target = TargetOf(RTF.mid(TargetStart, Result - TargetStart), URLForm);
    if (Target != tgOther)
    {
      // The caption follows the formatting control words, which end at the next blank.
      const qsizetype Blank = RTF.indexOf(' ', Result + ResultStart.size());
      if (Blank < 0 || Blank + 1 >= RTF.size() - 1)
        break;
      const qsizetype Start = Blank + 1;
      qsizetype End = RTF.indexOf("}}", Start);
      // A caption ending in an escaped brace runs into the two closing ones: in \}}} the first hit
      // is the escaped brace, so the search moves on by one to the field's real end.
      while (End > Start && RTF[End - 1] == '\\')
        End = RTF.indexOf("}}", End + 1);
      if (End < 0)
        break;
      const auto Caption = NewCaption(*this, Target, RTF.mid(Start, End - Start), OldForm, NewForm, SubjectForm);
      if (Caption)
      {
        RTF.replace(Start, End - Start, *Caption);
        Changed = true;
        End = Start + Caption->size();
      }
      Reached = End;
    }
    Field = RTF.indexOf(FieldStart, Reached + 1);
  }
  return Changed;
}

void SetLinkCaptionRewriter(TItemType ItemType, TLinkCaptionRewriter Rewriter)
{
  Rewriters().at(ItemType) = std::move(Rewriter);
}

const TLinkCaptionRewriter& GetLinkCaptionRewriter(TItemType ItemType)
{
  return Rewriters().at(ItemType);
}
