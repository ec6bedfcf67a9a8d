#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "mail/NamedLog.h"

class TDB;
class TMailAccount;
class TMessage;
class TSpamFilter;
class TSFWordList;
class TSFMessageList;

// The naive-Bayes spam filter: for every word it has seen, in how many trained good and spam
// messages it occurred; for every trained message (by Message-ID) its class and its words, so
// that a message the user moves between Inbox and Spam is re-classified exactly. One filter per
// vault serves the whole process (GetSpamFilter), kept in the named parameters
// "SpamFilterWords", "SpamFilterMessages" and "SpamFilterOptimized".

// One known word: lower case, 4 to 20 characters.
class TSFWord
{
public:
  TSFWord(TSFWordList* List, QString Word) : FList(List), FWord(std::move(Word)) {}

  // 0.1 for a word never seen in spam, 0.9 for one never seen in good mail, 0.5 while both
  // counts are under 10; else the share of spam messages holding it against that of good ones.
  float GetProbability() const;
  // One more message of the class holds the word.
  void IncCount(bool Spam);
  // One message holding the word changes class: to spam when Spam, else to good.
  void ChangeCount(bool Spam);

  TSFWordList* const FList;
  const QString FWord;
  // Read without a lock by the test: a slightly stale count only shifts a probability.
  std::atomic<int32_t> FOKCount{0};
  std::atomic<int32_t> FSpamCount{0};
};

// The words, sorted by their text in ordinal order for a binary search.
class TSFWordList
{
public:
  explicit TSFWordList(TSpamFilter* SpamFilter) : FSpamFilter(SpamFilter) {}

  // The word, or, when it is unknown and AllowAdd, a new one at its sorted place; else nullptr.
  TSFWord* FindWord(const QString& Word, bool AllowAdd);
  int Count() const;
  void Clear();
  // "word=good,spam" lines separated by CR LF, in word order; a line without "=" or a word
  // that could never be a token is passed over, a missing or bad number reads as 0.
  void Load(const QString& Text);
  // The lines of the words one of whose counts exceeds its threshold.
  QString Store(int MinOK, int MinSpam) const;
  // Every count back to 0 (before a recount).
  void ZeroCounts();

  TSpamFilter* const FSpamFilter;
  // Guards the list and every change of a count.
  mutable std::mutex FCriticalSection;

private:
  // Index of the first word not below Word; under the lock.
  size_t LowerBound(const QString& Word) const;
  std::vector<std::unique_ptr<TSFWord>> FItems;
};

// One trained message.
class TSFMessage
{
public:
  TSFMessage(TSFMessageList* List, int32_t ID, QString MessageID) : FList(List), FID(ID), FMessageID(std::move(MessageID)) {}

  // Its words, built from the stored text on first use (words the filter no longer knows are
  // left out). Under the message list's lock.
  const std::vector<TSFWord*>& GetWords();
  // Forgets the words in memory (an old message keeps its class only).
  void DropWords();
  bool WordsExpanded() const { return FWordsExpanded; }

  TSFMessageList* const FList;
  int32_t FID;
  const QString FMessageID;
  bool FSpam = false;
  // The stored word text ("w1,w2,…"), kept until the list is built.
  QString FWordsStr;

private:
  friend class TSpamFilter;
  std::vector<TSFWord*> FWords;
  bool FWordsExpanded = false;
};

// The trained messages, sorted by Message-ID in ordinal order.
class TSFMessageList
{
public:
  explicit TSFMessageList(TSpamFilter* SpamFilter) : FSpamFilter(SpamFilter) {}

  // The message of that Message-ID (its key, MessageKey), or, when unknown and AllowAdd, a
  // new one with the next id; else nullptr (always for an empty key).
  TSFMessage* FindMessage(const QString& MessageID, bool AllowAdd);
  int Count() const { return int(FItems.size()); }
  TSFMessage* Item(int Index) const { return FItems[size_t(Index)].get(); }
  void Clear();
  // "id;Message-ID;class,words" lines (or the older "Message-ID;class,words") separated by
  // CR LF. Under the caller's lock.
  void Load(const QString& Text);
  // The lines of the newest 40,000 messages, in Message-ID order; an older message forgets its
  // words. A message's words are its first 500 one of whose counts exceeds its threshold (a
  // word list never expanded stands as stored while both are -1); a message left with no word
  // is not written.
  QString Store(int MinOK, int MinSpam);

  TSpamFilter* const FSpamFilter;
  int32_t FLastID = 0;
  mutable std::recursive_mutex FLock;

private:
  void Insert(std::unique_ptr<TSFMessage> Message);
  std::vector<std::unique_ptr<TSFMessage>> FItems;
};

class TSpamFilter
{
public:
  // A filter of DB's vault: its own connections for loading and storing are copies of DB's.
  // DB must outlive the filter. Empty until Load.
  explicit TSpamFilter(TDB& DB);
  TSpamFilter(const TSpamFilter&) = delete;
  TSpamFilter& operator=(const TSpamFilter&) = delete;
  ~TSpamFilter();

  // The spam probability, 0 to 1; 0.98 or more is spam. 0 while the filter knows no good or no
  // spam message or no word, and for a message without body text.
  float TestMessage(TMessage& Message);
  // Trains on a filed message, or re-classifies it when it is known already.
  void AddMessage(TMessage& Message, TMailAccount& Account, bool Spam);
  // Re-classifies a trained message the user moved; an unknown one is ignored.
  void OnMoveMessage(const QString& MessageID, bool ToSpam);
  // The same for the local message ids of a comma list of Account's messages; to spam, unknown
  // messages are learnt as spam.
  void OnMoveMessages(const QString& IDs, TMailAccount& Account, bool ToSpam);

  void Load();
  // Writes the parameters when something changed or Optimize; optimises when asked or when
  // more than 2000 messages were trained since the last optimisation.
  void Store(bool Optimize);
  // Forgets everything, the stored parameters included.
  void Reset();

  // The key a Message-ID is trained under: a stored line is cut at CR and LF, so control
  // characters are dropped from it.
  static QString MessageKey(const QString& MessageID);
  // The distinct words of Text (4 to 20 characters, lower case), sorted, at most 500.
  static QStringList Tokens(const QString& Text);
  // The header lines that count, decoded where they carry names and subjects, one per line.
  static QString DecodeHeaders(TMessage& Message);

  TSFWordList& Words() { return *FWords; }
  TSFMessageList& Messages() { return *FMessages; }
  bool Modified() const { return FModified; }

  std::atomic<int32_t> OKMessageCount{0};
  std::atomic<int32_t> SpamMessageCount{0};

private:
  friend class TSFMessageList;
  friend class TSFWordList;
  // The message's words looked up (added when AllowAdd); counted for Trained's class when given.
  void WordsLoadFromMessage(std::vector<TSFWord*>& Result, TMessage& Message, TSFMessage* Trained, bool AllowAdd);
  void ChangeClass(TSFMessage* Message, bool Spam);
  void LogCounts();

  TDB& FDB;
  std::unique_ptr<TSFMessageList> FMessages;
  std::unique_ptr<TSFWordList> FWords;
  std::atomic<bool> FModified{false};
};

// A score the receive paths file as spam.
inline constexpr float SpamThreshold = 0.98f;
inline bool IsSpamScore(float Score)
{
  return Score >= SpamThreshold;
}

// The process-wide filter of DB's vault, made and loaded on first use. The first call also
// registers DoneSpamFilter for the vault's thread stop.
std::shared_ptr<TSpamFilter> GetSpamFilter(TDB& DB);
// Stores the filter and drops it: the next vault gets its own. A mail thread still holding it
// keeps it until it lets go, and what it trains meanwhile is not stored.
void DoneSpamFilter();
