#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>

// The formatting at the caret of the compose window's HTML editor, as its format bar shows it.
struct TComposeEditState
{
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  // 1 left, 2 centred, 3 right, 4 justified; 0 when none applies.
  int Justify = 0;
  bool Ordered = false, Unordered = false;
  // The font family as the document names it, and the HTML size (1 to 7; 0 mixed or none).
  QString FontName;
  int FontSize = 0;
  QString ForeColor, BackColor;
  bool Selected = false, CanUndo = false, CanRedo = false;

  bool operator==(const TComposeEditState&) const = default;
};

// The editing commands of the page that the windows' Edit menus reach.
enum class TComposePageAction
{
  Cut,
  Copy,
  Paste,
  PasteAndMatchStyle,
  SelectAll,
  Undo,
  Redo
};

// The compose window's HTML editor: an editable page in the mail profile of the web module, so
// page scripts stay off and the same request interceptor decides what the body may load. The
// editor's own script runs in the application world, where the page cannot reach it; the window
// talks to the page only through it. Reads wait for the page's answer while window messages
// run, as a user's typing may go on meanwhile. Made by the web module (NewComposeHTMLEdit), so
// that the engine is loaded only when a window edits HTML.
class TComposeHTMLEdit : public QWidget
{
public:
  using QWidget::QWidget;

  // What the editor tells its window: the page has loaded and answers; the last part of the
  // body is in; the formatting at the caret changed.
  std::function<void()> OnBodyReady;
  std::function<void()> OnBodyWhole;
  std::function<void(const TComposeEditState& State)> OnStateChanged;
  // A key the page reported (18 Alt, 27 Escape).
  std::function<void(int Key)> OnKeyFromPage;
  // A link the page's editor asked to follow (a Ctrl+click in the body).
  std::function<void(const QUrl& Url)> OnLinkFromPage;
  // The link the pointer rests on without Ctrl, empty when none.
  std::function<void(const QString& Address)> OnHintFromPage;

  // Loads a new document whose body holds InnerHTML and has the style BodyStyle; Blocked holds
  // back its remote pictures. Ready() is false until the page has loaded.
  virtual void LoadBody(const QString& InnerHTML, const QString& BodyStyle, bool Blocked) = 0;
  virtual bool Ready() const = 0;
  // The address of the document the page holds (empty before the first load).
  virtual QUrl Url() const = 0;
  // Waits (window messages running) until the page has loaded; false when it never did.
  virtual bool WaitReady() = 0;
  // A large body shows its first part once ready and takes the rest in slices while the user
  // types; the page holds it whole once the last part came. Reading the body (InnerHTML, the
  // full spelling check) takes the rest at once.
  virtual bool Whole() const = 0;
  virtual bool WaitWhole() = 0;

  // The body's inner HTML as the page holds it now.
  virtual QString InnerHTML() = 0;
  // Replaces the body's inner HTML in place (the document stays).
  virtual void SetInnerHTML(const QString& Html) = 0;
  // Inserts HTML at the caret as typing would.
  virtual void InsertHTML(const QString& Html) = 0;
  // Whether the user changed the body since the last load or ClearModified. ClearModified
  // forgets only the changes the last read of the body (InnerHTML) holds: a change by a key
  // handled after that read (typed while a save stored it) stays the user's.
  virtual bool Modified() = 0;
  // These go to the page in order and return at once; the page runs them once it has loaded.
  virtual void ClearModified() = 0;
  // The caret at the start of the body, scrolled into view.
  virtual void CaretToStart() = 0;
  // Gives the keyboard to the body.
  virtual void FocusBody() = 0;
  // The hint over the link under the pointer (empty when none), shown as it comes.
  virtual QString LinkHint() const = 0;
  virtual void SetLinkHint(const QString& Hint) = 0;

  // The document's editing commands ("bold", "fontSize" …), done at once; false when the
  // document refused.
  virtual bool Exec(const QString& Command, const QString& Value = QString()) = 0;
  // Undo takes back the editor's own last step first (a quotation split, a picture resized).
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // The engine's own command on the page (the clipboard, selecting all).
  virtual void PageAction(TComposePageAction Action) = 0;
  virtual TComposeEditState State() = 0;
  // The selection's runs lose their font colour (Back: their background colour).
  virtual void RemoveColor(bool Back) = 0;
  // The selection loses its FONT elements and font families and stays selected.
  virtual void RemoveFontFamilyFromSelection() = 0;
  // The page colour ("#rrggbb"; empty for none), which the message keeps on its body.
  virtual QString BodyColor() = 0;
  virtual void SetBodyColor(const QString& Color) = 0;
  // The page's background picture (its address; empty for none), on the body as well.
  virtual QString BodyBackground() = 0;
  virtual void SetBodyBackground(const QString& Address) = 0;
  virtual QString SelectionText() = 0;
  // Replaces the selection by text, as typing would.
  virtual void InsertText(const QString& Text) = 0;
  // The link command: the text and address of the link at the selection (both empty when
  // none), kept for SetLink, which makes, changes or (with an empty address) removes it.
  virtual void LinkAt(QString& Text, QString& Href) = 0;
  virtual void SetLink(const QString& Href, const QString& Text) = 0;
  // Finds the text in the page and selects it.
  virtual void FindText(const QString& Text) = 0;
  // The page's zoom (1.0 for 100 %).
  virtual double ZoomFactor() const = 0;
  virtual void SetZoomFactor(double Factor) = 0;

  // Runs a script in the editor's own world, where its functions are, and hands its answer to
  // Done when the page gives it.
  virtual void RunScript(const QString& Script, std::function<void(const QVariant&)> Done) = 0;

  // Live spelling: misspelt words underlined while on, also in every body loaded later.
  virtual void SetLiveSpelling(bool On) = 0;
  virtual bool LiveSpelling() const = 0;
  // Every word is judged anew (the dictionaries or the user's word lists changed).
  virtual void RecheckSpelling() = 0;
  // The words underlined now, in text order.
  virtual QStringList SpellMarkedWords() = 0;
  // The misspelt word at a point of the view (empty for none), kept for ReplaceSpellWord.
  virtual QString SpellWordAt(const QPoint& At) = 0;
  // Replaces that word as typing would.
  virtual bool ReplaceSpellWord(const QString& Text) = 0;
  // The full check's steps: every word of the body judged; then each misspelt word in turn
  // selected (from the start when Restart; empty when none is left) and replaced on demand.
  virtual void JudgeAllWords() = 0;
  virtual QString NextMisspelt(bool Restart) = 0;
  virtual bool ReplaceMisspelt(const QString& Text) = 0;
};

// A new editor (the web module is loaded on the first call; Exception when it cannot be).
TComposeHTMLEdit* NewComposeHTMLEdit(QWidget* Parent);
