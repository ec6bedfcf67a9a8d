#pragma once

#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "mail/ui/ComposeHTMLEdit.h"

class QEventLoop;

class TMailBodyPage;

// The editor script's report of the formatting at the caret; the defaults for anything else.
TComposeEditState ComposeStateFromJson(const QString& Json);

// The engine's view of the compose window's HTML editor (TComposeWebEdit below): an editable
// page in the mail profile (MailBodyProfile.h), so page scripts stay off and the same request
// interceptor decides what the body may load.
// The editor's own script runs in the application world, where the page cannot reach it; the
// window talks to the page only through it. Reads wait for the page's answer while window
// messages run, as a user's typing may go on meanwhile.
class TComposeWebView : public QWebEngineView
{
  Q_OBJECT

public:
  explicit TComposeWebView(QWidget* Parent);
  ~TComposeWebView() override;

  TMailBodyPage* BodyPage() const { return FPage; }
  // Loads a new document whose body holds InnerHTML and has the style BodyStyle; Blocked holds
  // back its remote pictures. Ready() is false until the page has loaded.
  void LoadBody(const QString& InnerHTML, const QString& BodyStyle, bool Blocked);
  bool Ready() const { return FReady; }
  // Waits (window messages running) until the page has loaded; false when it never did. This
  // and every read wait for as long as the page's process works, and give up once it has done
  // nothing for the quiet wait.
  bool WaitReady();
  // The quiet wait (tests make it short); answers the one before.
  static int SetQuietWait(int Milliseconds);
  // How long a read waits for keys handed to the engine that its page has not handled yet
  // while the page neither handles any nor works (0: it reads at once); answers the one before.
  static int SetKeyWait(int Milliseconds);
  // A large body shows its first part once ready and takes the rest in slices while the user
  // types; the page holds it whole once BodyWhole came. Reading the body (InnerHTML, the full
  // spelling check) takes the rest at once.
  bool Whole() const { return FReady && FWhole; }
  bool WaitWhole();
  // From how many characters a body goes in by parts, and about how many elements the first
  // part holds (tests make small bodies go in by parts); answers the sizes before.
  static std::pair<qsizetype, int> SetPartSizes(qsizetype FromChars, int FirstElements);

  // The body's inner HTML as the page holds it now.
  QString InnerHTML();
  // Replaces the body's inner HTML in place (the document stays).
  void SetInnerHTML(const QString& Html);
  // Inserts HTML at the caret as typing would.
  void InsertHTML(const QString& Html);
  // Whether the user changed the body since the last load or ClearModified. ClearModified
  // forgets only the changes the last read of the body (InnerHTML) holds: a change by a key
  // handled after that read (typed while a save stored it) stays the user's.
  bool Modified();
  // These go to the page in order and return at once; the page runs them once it has loaded.
  void ClearModified();
  // The caret at the start of the body, scrolled into view.
  void CaretToStart();
  // Gives the keyboard to the body.
  void FocusBody();
  // The hint over the link under the pointer (empty when none), shown as it comes.
  const QString& LinkHint() const { return FLinkHint; }
  void SetLinkHint(const QString& Hint);

  // The document's editing commands ("bold", "fontSize" …), done at once; false when the
  // document refused.
  bool Exec(const QString& Command, const QString& Value = QString());
  // Undo takes back the editor's own last step first (a quotation split, a picture resized).
  void Undo();
  void Redo();
  TComposeEditState State();
  // The selection's runs lose their font colour (Back: their background colour).
  void RemoveColor(bool Back);
  // The selection loses its FONT elements and font families and stays selected.
  void RemoveFontFamilyFromSelection();
  // The page colour ("#rrggbb"; empty for none), which the message keeps on its body.
  QString BodyColor();
  void SetBodyColor(const QString& Color);
  // The page's background picture (its address; empty for none), on the body as well.
  QString BodyBackground();
  void SetBodyBackground(const QString& Address);
  QString SelectionText();
  // Replaces the selection by text, as typing would.
  void InsertText(const QString& Text);
  // The link command: the text and address of the link at the selection (both empty when
  // none), kept for SetLink, which makes, changes or (with an empty address) removes it.
  void LinkAt(QString& Text, QString& Href);
  void SetLink(const QString& Href, const QString& Text);

  // Live spelling: misspelt words underlined while on, also in every body loaded later.
  void SetLiveSpelling(bool On);
  bool LiveSpelling() const { return FSpelling; }
  // Every word is judged anew (the dictionaries or the user's word lists changed).
  Q_SLOT void RecheckSpelling();
  // The words underlined now, in text order.
  QStringList SpellMarkedWords();
  // The misspelt word at a point of the view (empty for none), kept for ReplaceSpellWord.
  QString SpellWordAt(const QPoint& At);
  // Replaces that word as typing would.
  bool ReplaceSpellWord(const QString& Text);
  // The full check's steps: every word of the body judged; then each misspelt word in turn
  // selected (from the start when Restart; empty when none is left) and replaced on demand.
  void JudgeAllWords();
  QString NextMisspelt(bool Restart);
  bool ReplaceMisspelt(const QString& Text);

signals:
  // The page has loaded and answers.
  void BodyReady();
  // The last part of the body is in.
  void BodyWhole();
  // The formatting at the caret changed.
  void StateChanged(const TComposeEditState& State);

protected:
  void resizeEvent(QResizeEvent* Event) override;
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // Runs the editor script's call and waits for its answer.
  QVariant Call(const QString& Script);
  // Runs window messages until Loop is quit, the page has gone, or its process has done
  // nothing for the quiet wait.
  void WaitWhilePageWorks(QEventLoop& Loop);
  // Runs it without waiting: at once on a loaded page, else once the page has loaded.
  void Post(const QString& Script);
  // Key presses (Down), the releases since the last of them (Up) and an input method's texts
  // (Ime). A count is before another when fewer presses, or as many and fewer releases, came
  // (keys are handled in order), or fewer texts.
  struct TKeyCount
  {
    qint64 Down = 0, Up = 0, Ime = 0;
  };
  static bool Before(const TKeyCount& A, const TKeyCount& B);
  // Count no longer before To.
  static void Raise(TKeyCount& Count, const TKeyCount& To);
  // Whether keys handed to the engine may not have reached the page yet. The engine hands keys
  // to the page by another way than scripts, and a busy page may answer a read sent after a key
  // before it has handled the key: a save stored the body without the last words typed.
  bool KeysPending() const;
  // Calls Reached once the page has handled every key handed to the engine so far, or has
  // neither handled a key nor worked for the key wait (logged; the keys it waited for are not
  // waited for again). Window messages run meanwhile.
  void AwaitKeys(std::function<void()> Reached);
  // Returns once the page has handled every key handed so far (AwaitKeys).
  void WaitForKeys();
  // Runs a script that changes the body after the keys handed so far, and before those typed
  // after the call (held until it has run); returns at once.
  void PostAfterKeys(const QString& Script);

  // Judges the words with the program's spell checker and gives the page its verdicts.
  void JudgeWords(const QStringList& Words);
  // Appends the next slice of a body going in by parts.
  void LoadNextPart();
  // The page takes the keys once every script sent before has run; those typed meanwhile go
  // to it then, in their order.
  void TakeInputAfterScripts();
  void ReplayHeldInput();

  TMailBodyPage* FPage;
  bool FSpelling = false;
  QTimer FRelayoutTimer;
  QUrl FDocument;
  bool FReady = false;
  bool FWhole = false;
  // Slices of the body taken in so far.
  int FParts = 0;
  // The body the page takes once its empty document has loaded (the whole document when the
  // body holds page tags of its own).
  QString FPendingBody;
  bool FBodyPending = false;
  bool FPendingWhole = false;
  QString FLinkHint;
  // Keys typed from a body's load until its page has run the scripts sent before them (the
  // caret put at the start): the engine hands keys to the page ahead of scripts waiting for
  // it, and a key typed where no caret is yet, or into a body about to be replaced, is lost.
  bool FTakesInput = true;
  bool FReplaying = false;
  std::vector<std::unique_ptr<QEvent>> FHeldInput;
  // The keys handed to the engine's widget for this document, and those the page is known to
  // have handled: the page counts its keydowns, its keyups since the last and the input
  // method's texts (zelkKeyDowns, zelkKeyUps, zelkImeTexts), FKeysOffset's presses and texts
  // added for those a wait gave up on and taken off for any the page saw that the view did not
  // hand on.
  TKeyCount FKeysHanded, FKeysHandled, FKeysOffset;
  // An input method's composition is under way (its text shows, not yet put in).
  bool FComposing = false;
  // Scripts waiting for the keys handed before them (PostAfterKeys).
  std::vector<QString> FAfterKeys;
};

// The compose window's HTML editor as its window sees it: a frame around the engine's view,
// passing the window's calls on and the view's reports back.
class TComposeWebEdit : public TComposeHTMLEdit
{
public:
  explicit TComposeWebEdit(QWidget* Parent);

  TComposeWebView* View() const { return FView; }

  void LoadBody(const QString& InnerHTML, const QString& BodyStyle, bool Blocked) override
  {
    FView->LoadBody(InnerHTML, BodyStyle, Blocked);
  }
  bool Ready() const override { return FView->Ready(); }
  QUrl Url() const override { return FView->url(); }
  bool WaitReady() override { return FView->WaitReady(); }
  bool Whole() const override { return FView->Whole(); }
  bool WaitWhole() override { return FView->WaitWhole(); }
  QString InnerHTML() override { return FView->InnerHTML(); }
  void SetInnerHTML(const QString& Html) override { FView->SetInnerHTML(Html); }
  void InsertHTML(const QString& Html) override { FView->InsertHTML(Html); }
  bool Modified() override { return FView->Modified(); }
  void ClearModified() override { FView->ClearModified(); }
  void CaretToStart() override { FView->CaretToStart(); }
  void FocusBody() override { FView->FocusBody(); }
  QString LinkHint() const override { return FView->LinkHint(); }
  void SetLinkHint(const QString& Hint) override { FView->SetLinkHint(Hint); }
  bool Exec(const QString& Command, const QString& Value = QString()) override { return FView->Exec(Command, Value); }
  void Undo() override { FView->Undo(); }
  void Redo() override { FView->Redo(); }
  void PageAction(TComposePageAction Action) override;
  TComposeEditState State() override { return FView->State(); }
  void RemoveColor(bool Back) override { FView->RemoveColor(Back); }
  void RemoveFontFamilyFromSelection() override { FView->RemoveFontFamilyFromSelection(); }
  QString BodyColor() override { return FView->BodyColor(); }
  void SetBodyColor(const QString& Color) override { FView->SetBodyColor(Color); }
  QString BodyBackground() override { return FView->BodyBackground(); }
  void SetBodyBackground(const QString& Address) override { FView->SetBodyBackground(Address); }
  QString SelectionText() override { return FView->SelectionText(); }
  void InsertText(const QString& Text) override { FView->InsertText(Text); }
  void LinkAt(QString& Text, QString& Href) override { FView->LinkAt(Text, Href); }
  void SetLink(const QString& Href, const QString& Text) override { FView->SetLink(Href, Text); }
  void FindText(const QString& Text) override { FView->findText(Text); }
  double ZoomFactor() const override { return FView->zoomFactor(); }
  void SetZoomFactor(double Factor) override { FView->setZoomFactor(Factor); }
  void RunScript(const QString& Script, std::function<void(const QVariant&)> Done) override;
  void SetLiveSpelling(bool On) override { FView->SetLiveSpelling(On); }
  bool LiveSpelling() const override { return FView->LiveSpelling(); }
  void RecheckSpelling() override { FView->RecheckSpelling(); }
  QStringList SpellMarkedWords() override { return FView->SpellMarkedWords(); }
  QString SpellWordAt(const QPoint& At) override { return FView->SpellWordAt(FView->mapFrom(this, At)); }
  bool ReplaceSpellWord(const QString& Text) override { return FView->ReplaceSpellWord(Text); }
  void JudgeAllWords() override { FView->JudgeAllWords(); }
  QString NextMisspelt(bool Restart) override { return FView->NextMisspelt(Restart); }
  bool ReplaceMisspelt(const QString& Text) override { return FView->ReplaceMisspelt(Text); }

private:
  TComposeWebView* FView;
};
