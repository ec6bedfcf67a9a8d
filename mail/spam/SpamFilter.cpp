/*
 * Learns from mail classed as spam or wanted how often each word occurs in either class, and
 * scores a new message from 0 to 1 by its most telling words. Training cuts headers and body into
 * words, counts them in the word list and keeps per message its class and words, so that a later
 * move can shift those counts. Both lists are loaded from and stored to text parameters of the
 * vault. Messages hold bare pointers into the word list, so words must not be freed while messages
 * that use them remain in use. The message list's lock is taken before the word list's, never the
 * other way round. One shared filter exists at a time, made by GetSpamFilter and stored by
 * DoneSpamFilter.
 */
#include "SpamFilter.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "mail/NamedLog.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/EncodedWords.h"

namespace
{
constexpr int MinWordLength = 4;
constexpr int MaxWordLength = 20;
// Limits both the distinct words taken from one text and the words written for one message.
constexpr int MaxMessageWords = 500;
constexpr int DecisionWords = 15;
// Only the newest trained messages keep their words in the vault.
constexpr int32_t StoredMessages = 40000;
// Leaves ample room below the int32 limit of 2147483647 for the ids counted on from a loaded one.
constexpr int32_t MaxStoredID = 1000000000;
// An optimisation thins the words to those of more than one in this many messages of a class.
constexpr int OptimizeEvery = 2000;

const QString ParamWords = QStringLiteral("SpamFilterWords");
const QString ParamMessages = QStringLiteral("SpamFilterMessages");
const QString ParamOptimized = QStringLiteral("SpamFilterOptimized");

// The set includes the comma, semicolon, equals sign and line breaks that separate fields in the
// stored text, so words can be written there without escaping.
bool IsDelimiter(QChar C)
{
  switch (C.unicode())
  {
  case '\t': case '\n': case '\r': case ' ': case ';': case ',': case ':': case '(': case ')':
  case '{': case '}': case '"': case '/': case '\\': case '<': case '>': case '!': case '?':
  case '[': case ']': case '|': case 0x2018: case 0x2019: case 0x201C: case 0x201D: case '+':
  case '*': case '=': case 0x201E: case 0x00AB: case 0x00BB: case 0x2026:
    return true;
  default:
    return false;
  }
}

// These are stripped at the ends of a word but kept inside it: "-sale-" becomes "sale", while
// "don't" stays whole.
bool IsEdge(QChar C)
{
  return C == u'.' || C == u'\'' || C == u'_' || C == u'-';
}

// What the scan of a text can give: 4 to 20 characters, no delimiter, no edge character at
// either end, lower case.
bool IsWord(const QString& Word)
{
  // The length test comes first, so front() and back() are not reached with an empty string.
  if (Word.size() < MinWordLength || Word.size() > MaxWordLength || IsEdge(Word.front()) || IsEdge(Word.back()))
    return false;
  return std::none_of(Word.begin(), Word.end(), IsDelimiter) && Word == Word.toLower();
}

// A decimal number in full; anything else is not.
bool ReadNumber(QStringView Text, int32_t& Value)
{
  bool Ok = false;
  Value = Text.toInt(&Ok);
  return Ok;
}

int32_t NumberOr0(QStringView Text)
{
  int32_t Value = 0;
  return ReadNumber(Text.trimmed(), Value) ? Value : 0;
}

// Guards the two variables below; GFilterDB tells by address which vault the filter belongs to.
std::mutex GFilterLock;
std::shared_ptr<TSpamFilter> GFilter;
TDB* GFilterDB = nullptr;
}

// ---- TSFWord

float TSFWord::GetProbability() const
{
  // The order of the tests matters: a word without spam gets 0.1 and one without wanted mail 0.9,
  // however rare it is. Only then does a word seen fewer than 10 times in both classes count as
  // neutral.
  const int32_t s = FSpamCount.load(std::memory_order_relaxed);
  const int32_t g = FOKCount.load(std::memory_order_relaxed);
  if (s <= 0)
    return 0.1f;
  if (g <= 0)
    return 0.9f;
  if (s < 10 && g < 10)
    return 0.5f;
  const TSpamFilter* Filter = FList->FSpamFilter;
  const int32_t S = Filter->SpamMessageCount.load(std::memory_order_relaxed);
  const int32_t G = Filter->OKMessageCount.load(std::memory_order_relaxed);
  // Counts read from a damaged vault may hold words of classes with no message.
  if (S <= 0 || G <= 0)
    return 0.5f;
  // Counts are taken relative to the size of their class, so the larger class does not win by size
  // alone. With 30 of 100 spam and 10 of 200 wanted messages, 0.3 / (0.3 + 0.05) gives about 0.86.
  const float x = float(s) / float(S);
  return x / (x + float(g) / float(G));
}

void TSFWord::IncCount(bool Spam)
{
  // The counts are atomic for readers without the lock; the lock keeps a change from falling into
  // the middle of Store or ZeroCounts.
  std::lock_guard lock(FList->FCriticalSection);
  (Spam ? FSpamCount : FOKCount).fetch_add(1, std::memory_order_relaxed);
}

void TSFWord::ChangeCount(bool Spam)
{
  // Both counts change under one lock, so Store cannot write a word that has joined one class
  // without having left the other.
  std::lock_guard lock(FList->FCriticalSection);
  (Spam ? FSpamCount : FOKCount).fetch_add(1, std::memory_order_relaxed);
  (Spam ? FOKCount : FSpamCount).fetch_sub(1, std::memory_order_relaxed);
}

// ---- TSFWordList

size_t TSFWordList::LowerBound(const QString& Word) const
{
  // Takes no lock itself, so the caller must hold FCriticalSection. The result is the place of the
  // word or, if it is missing, the place to insert it.
  auto It = std::lower_bound(FItems.begin(), FItems.end(), Word,
                             [](const std::unique_ptr<TSFWord>& W, const QString& Key) { return W->FWord < Key; });
  return size_t(It - FItems.begin());
}

// Word must already be in lower case, as Tokens gives it. The list owns the result; since the
// items are held by pointer, it survives later insertions but not Clear or Load.
TSFWord* TSFWordList::FindWord(const QString& Word, bool AllowAdd)
{
  std::lock_guard lock(FCriticalSection);
  const size_t At = LowerBound(Word);
  if (At < FItems.size() && FItems[At]->FWord == Word)
    return FItems[At].get();
  if (!AllowAdd)
    return nullptr;
  auto It = FItems.insert(FItems.begin() + ptrdiff_t(At), std::make_unique<TSFWord>(this, Word));
  FSpamFilter->FModified = true;
  return It->get();
}

int TSFWordList::Count() const
{
  std::lock_guard lock(FCriticalSection);
  return int(FItems.size());
}

// Frees the words, so messages that point to them have to be cleared as well, as Reset does.
void TSFWordList::Clear()
{
  std::lock_guard lock(FCriticalSection);
  FItems.clear();
}

// Each line reads word=wanted,spam: "offer=3,12" means 3 wanted and 12 spam messages. Without a
// comma the number is the wanted count and spam is 0; a number that cannot be read counts as 0.
void TSFWordList::Load(const QString& Text)
{
  std::vector<std::unique_ptr<TSFWord>> Items;
  for (QStringView Line : QStringView(Text).split(u"\r\n", Qt::SkipEmptyParts))
  {
    const qsizetype Eq = Line.indexOf(u'=');
    if (Eq < 0)
      continue;
    const QString Word = Line.left(Eq).toString();
    // Only what the scan can give is a word: anything else could never be looked up.
    if (IsWord(Word))
    {
      const QStringView Counts = Line.mid(Eq + 1);
      const qsizetype Comma = Counts.indexOf(u',');
      auto Item = std::make_unique<TSFWord>(this, Word);
      Item->FOKCount = NumberOr0(Comma < 0 ? Counts : Counts.left(Comma));
      Item->FSpamCount = Comma < 0 ? 0 : NumberOr0(Counts.mid(Comma + 1));
      Items.push_back(std::move(Item));
    }
  }
  // The stored order is the word order; text from elsewhere may not be.
  std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) { return A->FWord < B->FWord; });
  // The sort before is stable, so of repeated words the one that came first in the text stays.
  Items.erase(std::unique(Items.begin(), Items.end(), [](const auto& A, const auto& B) { return A->FWord == B->FWord; }),
              Items.end());
  // Parsing and sorting ran on a local list; the lock is needed just for the exchange.
  std::lock_guard lock(FCriticalSection);
  FItems = std::move(Items);
}

// A word is written if either count exceeds its minimum. With minimums 1 and 0, "1,0" is left out
// while "2,0" and "0,1" stay; with -1 and -1 even zero counts are written. The list in memory is
// not thinned.
QString TSFWordList::Store(int MinOK, int MinSpam) const
{
  std::lock_guard lock(FCriticalSection);
  QString Text;
  Text.reserve(qsizetype(FItems.size()) * 20);
  for (const auto& Word : FItems)
  {
    const int32_t g = Word->FOKCount, s = Word->FSpamCount;
    if (g > MinOK || s > MinSpam)
    {
      Text += Word->FWord;
      Text += u'=';
      Text += QString::number(g);
      Text += u',';
      Text += QString::number(s);
      Text += u"\r\n";
    }
  }
  return Text;
}

// The words themselves stay, so the pointers held by messages remain valid for the recount in
// Store.
void TSFWordList::ZeroCounts()
{
  std::lock_guard lock(FCriticalSection);
  for (const auto& Word : FItems)
  {
    Word->FOKCount = 0;
    Word->FSpamCount = 0;
  }
}

// ---- TSFMessage

const std::vector<TSFWord*>& TSFMessage::GetWords()
{
  // The names loaded from the vault are looked up on first use, which spares Load a search for
  // every word of every message. Names the word list no longer has are dropped. Callers hold the
  // message list's lock, as this changes the message.
  if (!FWordsExpanded)
  {
    FWordsExpanded = true;
    TSFWordList& Words = FList->FSpamFilter->Words();
    for (QStringView Word : QStringView(FWordsStr).split(u',', Qt::SkipEmptyParts))
      if (TSFWord* Found = Words.FindWord(Word.toString(), false))
        FWords.push_back(Found);
    FWordsStr.clear();
  }
  return FWords;
}

// Marked as expanded, so GetWords returns the empty list from now on. The class remains: a later
// move still shifts the message totals, but no word counts.
void TSFMessage::DropWords()
{
  FWords.clear();
  FWords.shrink_to_fit();
  FWordsStr.clear();
  FWordsExpanded = true;
}

// ---- TSFMessageList

void TSFMessageList::Insert(std::unique_ptr<TSFMessage> Message)
{
  // The list is kept in Message-ID order for the binary search here and in FindMessage; the caller
  // holds FLock.
  auto It = std::lower_bound(FItems.begin(), FItems.end(), Message->FMessageID,
                             [](const std::unique_ptr<TSFMessage>& M, const QString& Key) { return M->FMessageID < Key; });
  if (It != FItems.end() && (*It)->FMessageID == Message->FMessageID)
    return;  // a repeated line of a damaged parameter: the first one stands
  FItems.insert(It, std::move(Message));
}

// Returns null for an id that is empty once control characters are removed, even when adding is
// allowed. A new entry has neither class nor words yet; AddMessage fills them in.
TSFMessage* TSFMessageList::FindMessage(const QString& MessageIDParam, bool AllowAdd)
{
  const QString MessageID = TSpamFilter::MessageKey(MessageIDParam);
  if (MessageID.isEmpty())
    return nullptr;
  std::lock_guard lock(FLock);
  auto It = std::lower_bound(FItems.begin(), FItems.end(), MessageID,
                             [](const std::unique_ptr<TSFMessage>& M, const QString& Key) { return M->FMessageID < Key; });
  if (It != FItems.end() && (*It)->FMessageID == MessageID)
    return It->get();
  if (!AllowAdd)
    return nullptr;
  // Ids grow in the order of training, while the list is sorted by Message-ID; Store tells the age
  // of an entry by its id.
  It = FItems.insert(It, std::make_unique<TSFMessage>(this, ++FLastID, MessageID));
  FSpamFilter->FModified = true;
  return It->get();
}

void TSFMessageList::Clear()
{
  std::lock_guard lock(FLock);
  FItems.clear();
  FLastID = 0;
}

// A line reads id;Message-ID;data, where data is the class digit and then the words, each after a
// comma. In "7;a;0,word" the semicolons are at 1 and 3, which gives id 7, key "a", wanted mail and
// the words "word". A line without a usable id gets the next free one.
void TSFMessageList::Load(const QString& Text)
{
  std::lock_guard lock(FLock);
  for (QStringView Line : QStringView(Text).split(u"\r\n", Qt::SkipEmptyParts))
  {
    const qsizetype First = Line.indexOf(u';');
    if (First < 0)
      continue;
    // The data never holds ";" (it is a delimiter of the words), so it begins after the last
    // one and a Message-ID that holds ";" stays whole.
    const qsizetype Last = Line.lastIndexOf(u';');
    int32_t ID = 0;
    QStringView MessageID;
    // Ids count up from 1; a number far beyond would overflow the next id.
    const bool HasID = Last > First && First <= 9 && ReadNumber(Line.left(First), ID) && ID > 0 && ID < MaxStoredID;
    if (HasID)
      MessageID = Line.mid(First + 1, Last - First - 1);
    else
      MessageID = Line.left(Last);
    const QStringView Data = Line.mid(Last + 1);
    const QString Key = TSpamFilter::MessageKey(MessageID.toString());
    if (Key.isEmpty() || Data.isEmpty())
      continue;
    if (!HasID)
      ID = FLastID + 1;
    auto Message = std::make_unique<TSFMessage>(this, ID, Key);
    Message->FSpam = Data[0] == u'1';
    if (Data.size() > 2)
      Message->FWordsStr = Data.mid(2).toString();
    // Follows the highest id seen, as the lines come in Message-ID order and not by id.
    if (ID > FLastID)
      FLastID = ID;
    Insert(std::move(Message));
  }
}

QString TSFMessageList::Store(int MinOK, int MinSpam)
{
  std::lock_guard lock(FLock);
  QString Lines;
  // With FLastID 40010 the limit is 10, so ids 1 to 10 lose their words and are not written. Below
  // 40000 it is negative and nothing is dropped.
  const int32_t Oldest = FLastID - StoredMessages;
  for (const auto& Item : FItems)
  {
    TSFMessage* Message = Item.get();
    if (Message->FID <= Oldest)
    {
      Message->DropWords();
      continue;
    }
    QString Data = Message->FSpam ? QStringLiteral("1") : QStringLiteral("0");
    // Words still in their loaded text and no thinning asked for: the text is copied back without
    // a single lookup.
    if (!Message->WordsExpanded() && MinOK < 0 && MinSpam < 0)
    {
      if (!Message->FWordsStr.isEmpty())
        Data += u',' + Message->FWordsStr;
    }
    else
    {
      int Written = 0;
      for (TSFWord* Word : Message->GetWords())
      {
        if (Written == MaxMessageWords)
          break;
        if (Word->FOKCount > MinOK || Word->FSpamCount > MinSpam)
        {
          Data += u',' + Word->FWord;
          ++Written;
        }
      }
    }
    // The class digit alone has size 1, so a message with no words left is not written and is
    // unknown after the next Load.
    if (Data.size() > 2)
      Lines += QString::number(Message->FID) + u';' + Message->FMessageID + u';' + Data + QStringLiteral("\r\n");
  }
  return Lines;
}

// ---- TSpamFilter

TSpamFilter::TSpamFilter(TDB& DB)
  : FDB(DB), FMessages(std::make_unique<TSFMessageList>(this)), FWords(std::make_unique<TSFWordList>(this))
{
}

// DoneSpamFilter stores the filter while its vault is open; a thread that still held it may
// free it later, when the vault can be gone.
TSpamFilter::~TSpamFilter() = default;

// Control characters go, line breaks among them, because a key with CRLF would split its line in
// the stored text.
QString TSpamFilter::MessageKey(const QString& MessageID)
{
  QString Key;
  Key.reserve(MessageID.size());
  for (QChar C : MessageID)
    if (C.unicode() >= 0x20 && C.unicode() != 0x7F)
      Key += C;
  return Key;
}

// Returns distinct words in sorted order. From "Free- offers, now" come "free" and "offers"; "now"
// is too short. Once 500 words are found, the rest of the text is not looked at.
QStringList TSpamFilter::Tokens(const QString& Text)
{
  std::set<QString> Set;
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (i < n && Set.size() < size_t(MaxMessageWords))
  {
    while (i < n && IsDelimiter(Text[i]))
      ++i;
    // If nothing but edge characters stood before a delimiter, the word is empty here and fails
    // the length test; the next round then skips the delimiter.
    while (i < n && IsEdge(Text[i]))
      ++i;
    const qsizetype Start = i;
    while (i < n && !IsDelimiter(Text[i]))
      ++i;
    qsizetype End = i;
    while (End > Start && IsEdge(Text[End - 1]))
      --End;
    const qsizetype Length = End - Start;
    if (Length >= MinWordLength && Length <= MaxWordLength)
      Set.insert(Text.mid(Start, Length).toLower());
  }
  return QStringList(Set.begin(), Set.end());
}

// Gives the values of the listed headers without their names, so a word counts the same in a
// subject as in the body. The CRLF after each value keeps its last word from running into the next
// text.
QString TSpamFilter::DecodeHeaders(TMessage& Message)
{
  static const QStringList Decoded{"subject", "from", "to", "cc", "bcc"};
  static const QStringList Raw{"received", "delivered-to", "x-received", "return-path", "x-mailer",
                               "x-originating-ip", "list-id", "user-agent"};
  const QList<QByteArray>& Lines = Message.GetHeaders().Lines();
  const QString CharSet = Message.GetHeaderCharSet();
  QString Text;
  for (qsizetype i = 0; i < Lines.size(); ++i)
  {
    const QByteArray& Line = Lines[i];
    // Continuation lines are skipped here because the inner loop has already joined them to the
    // header they belong to.
    if (Line.isEmpty() || Line[0] == ' ' || Line[0] == '\t')
      continue;
    const qsizetype Colon = Line.indexOf(": ");
    if (Colon < 0)
      continue;
    const QString Name = QString::fromLatin1(Line.left(Colon)).toLower();
    const bool IsDecoded = Decoded.contains(Name);
    if (!IsDecoded && !Raw.contains(Name))
      continue;
    QByteArray Value = Line.mid(Colon + 2);
    for (qsizetype j = i + 1; j < Lines.size() && !Lines[j].isEmpty() && (Lines[j][0] == ' ' || Lines[j][0] == '\t'); ++j)
      Value += ' ' + Lines[j].trimmed();
    Text += IsDecoded ? EncodedWords::DecodeHeader(Value, CharSet) : QString::fromLatin1(Value);
    Text += u"\r\n";
  }
  return Text;
}

// Serves training and testing. For training, Trained must have its class set beforehand, since the
// counts go by it; for testing it is null and unknown words are passed over. As the tokens are
// distinct, a count is a number of messages, not of occurrences.
void TSpamFilter::WordsLoadFromMessage(std::vector<TSFWord*>& Result, TMessage& Message, TSFMessage* Trained,
                                       bool AllowAdd)
{
  const QStringList Words = Tokens(DecodeHeaders(Message) + Message.GetBodyText());
  for (const QString& Word : Words)
  {
    TSFWord* Found = FWords->FindWord(Word, AllowAdd);
    if (!Found)
      continue;
    Result.push_back(Found);
    if (Trained)
      Found->IncCount(Trained->FSpam);
  }
}

// Returns 0 also when there is no basis for a verdict: a class without messages, no words or an
// empty body.
float TSpamFilter::TestMessage(TMessage& Message)
{
  if (OKMessageCount <= 0 || SpamMessageCount <= 0 || FWords->Count() == 0 || Message.GetBodyText().isEmpty())
    return 0;
  std::vector<TSFWord*> Words;
  WordsLoadFromMessage(Words, Message, nullptr, false);
  struct TScored
  {
    TSFWord* Word;
    float p;
    // The interest as the five decimals it is compared by.
    int64_t Interest;
  };
  std::vector<TScored> Scored;
  Scored.reserve(Words.size());
  for (TSFWord* Word : Words)
  {
    // Rounding makes words equally telling in either direction tie: 0.9 and 0.1 both give 40000,
    // although their float values are not equally far from 0.5.
    const float p = Word->GetProbability();
    Scored.push_back({Word, p, std::llround(std::fabs(0.5 - double(p)) * 100000.0)});
  }
  const size_t Taken = std::min(Scored.size(), size_t(DecisionWords));
  // Only the 15 strongest words need to be in order; the rest stay unsorted.
  std::partial_sort(Scored.begin(), Scored.begin() + ptrdiff_t(Taken), Scored.end(),
                    [](const TScored& A, const TScored& B) { return A.Interest > B.Interest; });
  const bool Logging = SpamFilterLogging();
  float P = 1, Q = 1;
  for (size_t i = 0; i < Taken; ++i)
  {
    const TScored& W = Scored[i];
    P *= W.p;
    Q *= 1 - W.p;
    if (Logging)
      SpamFilterLogAdd(QString::asprintf("%.5f %s %d %d", double(W.p), qUtf8Printable(W.Word->FWord),
                                         int(W.Word->FOKCount), int(W.Word->FSpamCount)));
  }
  // Words of 0.9, 0.9 and 0.1 give P = 0.081 and Q = 0.009, hence 0.9. If no word is known, both
  // stay 1 and the result is 0.5.
  const float Result = P + Q > 0 ? P / (P + Q) : 0.5f;
  if (Logging)
    SpamFilterLogAdd(QStringLiteral("Test  ") + Message.GetSubject() + QString::asprintf("  %.4f", double(Result)));
  return Result;
}

// The caller holds FMessages->FLock. A null message or an unchanged class does nothing, so
// reporting the same move twice does not count it twice.
void TSpamFilter::ChangeClass(TSFMessage* Message, bool Spam)
{
  if (!Message || Message->FSpam == Spam)
    return;
  SpamFilterLogAdd(QStringLiteral("Move%1  %2").arg(Spam ? 1 : 0).arg(Message->FMessageID));
  Message->FSpam = Spam;
  (Spam ? SpamMessageCount : OKMessageCount) += 1;
  (Spam ? OKMessageCount : SpamMessageCount) -= 1;
  for (TSFWord* Word : Message->GetWords())
    Word->ChangeCount(Spam);
  FModified = true;
}

void TSpamFilter::AddMessage(TMessage& Message, TMailAccount& Account, bool Spam)
{
  const int32_t idFolder = Message.GetidFolder();
  const int32_t Deleted = Account.GetSpecialFolders(mftDeletedItems);
  // A message lying in the deleted items is not learned as wanted mail, though it can still be
  // learned as spam. A folder id of 0 is taken as no such folder.
  if (!Spam && Deleted != 0 && idFolder == Deleted)
    return;
  const QString Key = Message.GetHeaderValue("Message-ID").trimmed();
  if (MessageKey(Key).isEmpty() || Message.GetBodyText().isEmpty())
    return;
  // Held to the end, so no other thread sees the new entry half filled. FindMessage locks it
  // again, so the lock has to be recursive.
  std::lock_guard lock(FMessages->FLock);
  // FindMessage does not say whether it added the entry; a changed count does, which is reliable
  // only under the lock.
  const int Before = FMessages->Count();
  TSFMessage* Trained = FMessages->FindMessage(Key, true);
  if (FMessages->Count() == Before)
  {
    // A known message is only reclassified; counting its words again would double them.
    ChangeClass(Trained, Spam);
    return;
  }
  const int32_t SpamFolder = Account.GetSpecialFolders(mftSpam);
  // The class must be set before the words are counted below. A new message found in the spam
  // folder is spam even if the caller did not say so.
  Trained->FSpam = Spam || (SpamFolder != 0 && idFolder == SpamFolder);
  // FWords is filled directly; without this flag Store could write the empty FWordsStr and lose
  // the words.
  Trained->FWordsExpanded = true;
  WordsLoadFromMessage(Trained->FWords, Message, Trained, true);
  (Trained->FSpam ? SpamMessageCount : OKMessageCount) += 1;
  FModified = true;
  if (SpamFilterLogging())
    SpamFilterLogAdd(QStringLiteral("Add%1  %2  %3").arg(Trained->FSpam ? 1 : 0).arg(Message.GetSubject()).arg(FWords->Count()));
}

// A message that was never trained is not found and nothing happens.
void TSpamFilter::OnMoveMessage(const QString& MessageID, bool ToSpam)
{
  std::lock_guard lock(FMessages->FLock);
  ChangeClass(FMessages->FindMessage(MessageID, false), ToSpam);
}

// A move into spam also trains messages not seen before; a move out only reclassifies those
// already trained.
void TSpamFilter::OnMoveMessages(const QString& IDs, TMailAccount& Account, bool ToSpam)
{
  TMessageList List(Account.GetDB());
  List.Load(IDs);
  for (int i = 0; i < List.Count(); ++i)
  {
    auto& Message = static_cast<TMessage&>(*List[i]);
    // Trained under the header as AddMessage read it, brackets included (the vault's column
    // keeps the id without them).
    if (ToSpam)
      AddMessage(Message, Account, true);
    else
      OnMoveMessage(Message.GetHeaderValue("Message-ID").trimmed(), false);
  }
}

void TSpamFilter::LogCounts()
{
  SpamFilterLogAdd(QStringLiteral("OKCount  %1").arg(int(OKMessageCount)));
  SpamFilterLogAdd(QStringLiteral("SpamCount  %1").arg(int(SpamMessageCount)));
  SpamFilterLogAdd(QStringLiteral("WordsCount  %1").arg(FWords->Count()));
}

void TSpamFilter::Load()
{
  const std::unique_ptr<TDB> DB = CreateDB(FDB);
  QElapsedTimer Timer;
  Timer.start();
  FWords->Load(LoadParam(*DB, ParamWords));
  SpamFilterLogAdd(QStringLiteral("TSFWordList.Load  %1").arg(Timer.restart()));
  std::lock_guard lock(FMessages->FLock);
  FMessages->Clear();
  FMessages->Load(LoadParam(*DB, ParamMessages));
  // The class totals are not stored but counted from the loaded messages, so entries that Store
  // left out no longer add to them.
  int32_t OK = 0, Spam = 0;
  for (int i = 0; i < FMessages->Count(); ++i)
    ++(FMessages->Item(i)->FSpam ? Spam : OK);
  OKMessageCount = OK;
  SpamMessageCount = Spam;
  SpamFilterLogAdd(QStringLiteral("TSFMessageList.Load  %1").arg(Timer.elapsed()));
  FModified = false;
  LogCounts();
}

void TSpamFilter::Store(bool Optimize)
{
  if (!FModified && !Optimize)
    return;
  const std::unique_ptr<TDB> DB = CreateDB(FDB);
  // Held over both parameters, so that no training comes between the stored messages and the
  // stored words.
  std::lock_guard lock(FMessages->FLock);
  const int32_t Total = OKMessageCount + SpamMessageCount;
  // An optimisation recorded at 10000 messages comes round again at 12001; an unreadable record
  // counts as 0.
  Optimize = Optimize || Total - NumberOr0(LoadParam(*DB, ParamOptimized)) > OptimizeEvery;
  int MinOK = -1, MinSpam = -1;
  if (Optimize)
  {
    // Words of every message first: a message's words are found by their text, and the
    // counts are about to be rebuilt from them.
    for (int i = 0; i < FMessages->Count(); ++i)
      FMessages->Item(i)->GetWords();
    // Counting anew rids the words of what came from messages that have since lost theirs; a word
    // left at 0 and 0 is then not written.
    FWords->ZeroCounts();
    for (int i = 0; i < FMessages->Count(); ++i)
    {
      TSFMessage* Message = FMessages->Item(i);
      for (TSFWord* Word : Message->GetWords())
        Word->IncCount(Message->FSpam);
    }
    // With 5000 wanted messages the minimum is 2, so a word needs at least 3 of them, or enough
    // spam, to stay. Below 2000 one message is enough.
    MinOK = OKMessageCount / OptimizeEvery;
    MinSpam = SpamMessageCount / OptimizeEvery;
  }
  QElapsedTimer Timer;
  Timer.start();
  const QString Lines = FMessages->Store(MinOK, MinSpam);
  StoreParam(*DB, ParamMessages, Lines);
  SpamFilterLogAdd(QStringLiteral("TSFMessageList.Store  %1").arg(Timer.restart()));
  StoreParam(*DB, ParamWords, FWords->Store(MinOK, MinSpam));
  SpamFilterLogAdd(QStringLiteral("TSFWordList.Store  %1").arg(Timer.elapsed()));
  if (Optimize)
    StoreParam(*DB, ParamOptimized, QString::number(Total));
  // Reached only after the writes: if one throws, the filter still counts as modified and a later
  // Store tries again.
  FModified = false;
  LogCounts();
}

void TSpamFilter::Reset()
{
  // Words and messages go under one lock, so no one holding it meets a message whose words are
  // freed.
  std::lock_guard lock(FMessages->FLock);
  FWords->Clear();
  FMessages->Clear();
  OKMessageCount = 0;
  SpamMessageCount = 0;
  const std::unique_ptr<TDB> DB = CreateDB(FDB);
  // The optimisation record goes too; an old high total would put off the next optimisation until
  // the new count had passed it.
  for (const QString& Name : {ParamWords, ParamMessages, ParamOptimized})
    StoreParam(*DB, Name, QString());
  FModified = false;
}

// The lock is held during loading, so other callers wait for the finished filter instead of making
// a second one.
std::shared_ptr<TSpamFilter> GetSpamFilter(TDB& DB)
{
  std::lock_guard lock(GFilterLock);
  if (GFilter && GFilterDB != &DB)
    throw Exception(QStringLiteral("The spam filter of another vault is still open"));
  if (!GFilter)
  {
    TDBEvents::RegisterEvent(dbeStopThreads, &DoneSpamFilter);
    auto Filter = std::make_shared<TSpamFilter>(DB);
    Filter->Load();
    // Published only once loaded: if Load throws, GFilter stays empty and the next call starts
    // afresh.
    GFilter = std::move(Filter);
    GFilterDB = &DB;
  }
  return GFilter;
}

void DoneSpamFilter()
{
  std::shared_ptr<TSpamFilter> Filter;
  {
    std::lock_guard lock(GFilterLock);
    // Taken out under the lock but stored after it is released, so callers of GetSpamFilter do not
    // wait for the writing. A second call finds nothing and returns.
    Filter = std::move(GFilter);
    GFilter.reset();
    GFilterDB = nullptr;
  }
  if (!Filter)
    return;
  // A failed store is logged and goes no further, so it does not break into the stop event this
  // runs from.
  try
  {
    Filter->Store(false);
  }
  catch (const std::exception& E)
  {
    SpamFilterLogAdd(QStringLiteral("Store failed  ") + QString::fromUtf8(E.what()));
  }
}
