#pragma once

class QString;
class QTextDocument;

// Opens the link at a character of a document (a click with Ctrl or Alt, the middle button,
// the follow-link command): its target, or the address its text names. Nothing stored is ever
// run as a program: targets open through the desktop's default handler (ShellOpen), without
// parameters; a link to a program or script, or to an address the desktop would hand to some
// other program (an unknown scheme), is opened only after the user agreed. A link to a file
// or folder that is not there asks whether to remove the link: No stops; Yes leaves its text
// and hands the target over all the same, so the opener reports it.
// A bare file name names the file of that name in the program's folder when one is there (the
// link dialog links such a file so).
void rvJump(QTextDocument& document, int position);

// Opens a link target by the same rules, without a document: the hyperlink dialog's test of an
// address the user typed.
void OpenLinkTarget(const QString& target);
