#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <functional>

class QCheckBox;
class QPushButton;
class TTagText;

// The message window: formatted text with links, OK or Yes and No, and a "do
// not show this again" box for messages the user may turn off.
class TMessageDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TMessageDialog(QWidget* owner);

  // Lays the window out for the text: wider for long texts, as high as the text
  // needs.
  void SetMessage(const QString& text);
  // With the box shown, the window grows to hold it.
  void ShowDontShowBox(bool visible);
  // Both ids above 0: Yes and No with those texts instead of OK.
  void SetButtons(int yesId, int noId);

  TTagText* TagText1;
  QCheckBox* DontShowCB;
  QPushButton* OKBtn;
  QPushButton* YesBtn;
  QPushButton* NoBtn;

private:
  void Arrange();
  int FClientWidth;
};

// Called with the sender and the link's target when a link in a message is
// clicked.
using TLinkClickHandler = std::function<void(QObject* sender, const QString& link)>;

// The system-style message box, centred on its owner (restored first when
// minimised); the owner is listed in ModalOwners while the box is open. Flags
// and result as in foundation/core/Prompt.h. Without an owner the box belongs
// to the application.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, int flags);
int MessageBox(const QString& text, const QString& caption, int flags);

// The message window; true when the user chose OK or Yes. show is in/out: it
// becomes false when the "do not show" box was ticked, and the box starts
// ticked when it is false. The box is shown for a do-not-show id ≥ 0 (0: the
// usual text 8912, above 0: that text). Yes and No replace OK when both their
// ids are above 0. A link click goes to onLinkClick, or without one to the
// desktop.
bool ShowMessage(QWidget* owner, const QString& caption, const QString& text, bool& show, int dontShowId, int yesId,
                 int noId, const TLinkClickHandler& onLinkClick);
// Owned by the application.
bool ShowMessage(const QString& caption, const QString& text, bool& show, int dontShowId, int yesId, int noId,
                 const TLinkClickHandler& onLinkClick);
// With the product name as caption.
bool ShowMessage(const QString& text, bool& show, int dontShowId, int yesId, int noId,
                 const TLinkClickHandler& onLinkClick);
// yesNo: Yes (25) and No (26), else OK.
bool ShowMessage(const QString& caption, const QString& text, bool& show, bool yesNo, int dontShowId);
bool ShowMessage(const QString& text, bool& show, bool yesNo, int dontShowId);
// OK only, no box.
bool ShowMessage(const QString& text);
bool ShowMessage(const QString& text, int yesId, int noId);
