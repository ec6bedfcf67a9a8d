/*
 * Hosts an editable HTML mail body in a browser engine page and gives the window plain calls to
 * load, read, change, format and spell-check it. Two scripts are put into each page, and the calls
 * here run their zelk functions by name. A body goes in in two steps: an empty page is loaded,
 * then a script fills it, whole or in slices; BodyReady tells that it can be edited, BodyWhole
 * that the last slice is in. Input that comes too early is held and replayed in order. Calls that
 * need an answer run a nested event loop after the keys already handed over were handled, so the
 * view may be destroyed or loaded anew while one of them waits.
 */
#include "web/ComposeWebEdit.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QChildEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "web/MailBodyProfile.h"
#include "web/MailBodyWebView.h"
#include "web/ModuleHost.h"

namespace
{
// How long a read waits for the page's answer while the page's process does no work before it
// gives up (a page that never loads); however long the page works, it gives up after the most.
int QuietWaitMs = 10000;
// The cap for one wait, not for one call: WaitWhole, WaitWhilePageWorks and AwaitKeys each start a
// clock of their own, so a Call that waits for the page, for held input, for keys and for its
// answer can last longer than this.
constexpr int MostWaitMs = 120000;
// How often a wait looks at the page's process, and the processor time in that while (in
// clock ticks, a hundredth of a second) from which the process counts as working. A process
// waiting for nothing uses far less; one laying out a large body gets a share of a core even
// on a machine that runs thirty processes for each of its cores.
constexpr int WorkCheckMs = 250;
// With a look every 250 ms, two ticks are 20 ms of processor time in that while, 8 percent of one
// core. Exactly two already count as work.
constexpr qint64 WorkingTicks = 2;
// A body from this many characters on goes into the page by parts, the first of about this
// many elements; the pause between the later slices.
qsizetype PartsFromChars = 128 * 1024;
// Goes to zelkLoadDocument as its firstPart, where 0 means the body goes in at once. The same
// number is the budget the first later slice starts with. Not constant, since SetPartSizes
// replaces it.
int FirstPartElements = 1500;
constexpr int PartPauseMs = 4;
// How long a read waits for keys the page has not handled while it handles none and its process
// does no work; how often it asks the page meanwhile.
int KeyWaitMs = 5000;
// Counted from the page's answer, not from the question, so one wait has at most one question on
// its way.
constexpr int KeyAskMs = 10;

// A text as a script's string literal: nothing in it is read as script.
QString JSString(const QString& Text)
{
  // JSON documents hold an array or an object at the top, so the text goes in as the only element
  // of an array and the brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b", quotes
  // included. Callers put the result into a script without quotes of their own.
  const QByteArray Array = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(Array.mid(1, Array.size() - 2));
}

// The processor time a process has used so far, in clock ticks; -1 when it does not run.
qint64 ProcessTicks(qint64 Pid)
{
  // The engine gives 0 for the process number while the page has no process.
  if (Pid <= 0)
    return -1;
  // On a system without /proc the open fails and the answer is -1; the waits then see no work and
  // go by their quiet time alone.
  QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!Stat.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray Line = Stat.readAll();
  // The fields after the command's name (in parentheses, which may hold spaces) start with the
  // state, the third; user and system time are the 14th and 15th.
  const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
  // The first field after the name is the third of the line, so the 14th and 15th have the indexes
  // 11 and 12, which takes at least 13 fields. Searching for the last parenthesis keeps the count
  // right for a name such as "a) b".
  if (Fields.size() < 13)
    return -1;
  // User time 120 and system time 30 give 150. The callers use only the difference of two
  // readings, so the time spent before a wait began does not matter.
  return Fields[11].toLongLong() + Fields[12].toLongLong();
}

// The window's side of the editable page. Changes by the window itself (a new body, the
// signature exchange) never count as the user's.
//
// It is also the editing host: Enter inside a quotation splits it around a new unquoted line in
// the font of new text (one undo step), the first line typed into an empty body gets that font,
// and a picture dragged at its right or bottom edge keeps the proportions of its natural size
// (Ctrl+Z gives it its former size back).
const char EditorScript[] = R"(
(function () {
  window.zelkModified = false;
  // The key presses and releases the page handles, counted on the window before any handler
  // below can stop them. The window counts those it hands to the engine and reads the body only
  // once these counts have reached its own: a key is handed on by another way than the window's
  // scripts. Keys are handled in their order, and a release after its press's text is in.
  // The presses are counted, and the releases since the last press: the engine drops a release
  // now and then, and one dropped before a later press must not hold the window up.
  window.zelkKeys = 0;
  window.zelkKeyDowns = 0;
  window.zelkKeyUps = 0;
  window.addEventListener('keydown', function () { ++window.zelkKeyDowns; window.zelkKeyUps = 0; ++window.zelkKeys; }, true);
  window.addEventListener('keyup', function () { ++window.zelkKeyUps; ++window.zelkKeys; }, true);
  // An input method's text (or the end of its composition) comes with no key: each is one
  // textInput that no keypress went before, as a typed character's has.
  window.zelkImeTexts = 0;
  var afterKeypress = false;
  window.addEventListener('keydown', function () { afterKeypress = false; }, true);
  window.addEventListener('keypress', function () { afterKeypress = true; }, true);
  window.addEventListener('keyup', function () { afterKeypress = false; }, true);
  window.addEventListener('textInput', function () {
    if (afterKeypress) afterKeypress = false; else ++window.zelkImeTexts;
  }, true);
  document.execCommand('defaultParagraphSeparator', false, 'div');
  // The editor's own last step (a quotation split, a picture resized), which the next Ctrl+Z
  // takes back while nothing was typed after it: the engine's undo never saw it.
  var ownUndo = null;
  // The keys handled when the user last changed the body and when the window last read it: a
  // change by a key that came after the read (typed during a save) stays the user's when the
  // window clears the flag after storing what it read.
  window.zelkChangedAt = 0;
  window.zelkReadAt = 0;
  var changed = function () { window.zelkModified = true; window.zelkChangedAt = window.zelkKeys; };
  document.addEventListener('input', function (e) {
    ownUndo = null;
    changed();
    if (e.inputType === 'insertText') emojiInFont();
    firstLineStyled();
  }, true);
  var textStyle = function () {
    var meta = document.querySelector('meta[name="zelk-text-style"]');
    return meta ? meta.getAttribute('content') : '';
  };

  // An emoji typed after text goes into the emoji font, so that it shows in colour wherever the
  // message is read; one at the very start of the body is left as typed.
  var isEmoji = function (c) {
    return (c >= 0x1F600 && c <= 0x1F64F) || (c >= 0x1F300 && c <= 0x1F5FF) || (c >= 0x1F680 && c <= 0x1F6FF) ||
      (c >= 0x2600 && c <= 0x26FF) || (c >= 0x2700 && c <= 0x27BF) || (c >= 0xFE00 && c <= 0xFE0F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
  };
  var emojiOnly = function (text) {
    for (var i = 0; i < text.length; ) {
      var c = text.codePointAt(i);
      if (!isEmoji(c)) return false;
      i += c > 0xFFFF ? 2 : 1;
    }
    return true;
  };
  // The emoji just typed: the run of emoji right before the caret.
  var emojiInFont = function () {
    var selection = window.getSelection();
    if (!selection.rangeCount || !selection.isCollapsed) return;
    var node = selection.anchorNode, end = selection.anchorOffset;
    if (node && node.nodeType === 1 && end > 0 && node.childNodes[end - 1].nodeType === 3) {
      node = node.childNodes[end - 1];
      end = node.data.length;
    }
    if (!node || node.nodeType !== 3) return;
    var start = end;
    while (start > 0) {
      var step = start >= 2 && /[\uDC00-\uDFFF]/.test(node.data.charAt(start - 1)) ? 2 : 1;
      if (!emojiOnly(node.data.substring(start - step, start))) break;
      start -= step;
    }
    if (start === end) return;
    var parent = node.parentNode;
    if (parent && parent.tagName === 'FONT' && parent.getAttribute('face') === 'Segoe UI Emoji') return;
    var before = document.createRange();
    before.setStart(document.body, 0);
    before.setEnd(node, start);
    if (before.toString() === '') return;
    var typed = document.createRange();
    typed.setStart(node, start);
    typed.setEnd(node, end);
    var font = document.createElement('font');
    font.setAttribute('face', 'Segoe UI Emoji');
    typed.surroundContents(font);
    var after = document.createRange();
    after.setStartAfter(font);
    after.collapse(true);
    selection.removeAllRanges();
    selection.addRange(after);
  };

  // The first text typed into an empty body goes into a block in the font of new text.
  var firstLineStyled = function () {
    var body = document.body;
    if (!body) return;
    var html = body.innerHTML;
    if (html.length >= 20) return;
    var lower = html.toLowerCase();
    var bare = lower.indexOf('<') < 0;
    if (!bare && lower.indexOf('<div>') !== 0) return;
    var text = body.textContent;
    if (!text) return;
    var block = document.createElement('div');
    block.setAttribute('style', textStyle());
    block.textContent = text;
    body.innerHTML = '';
    body.appendChild(block);
    var range = document.createRange();
    range.setStart(block.firstChild, text.length);
    range.collapse(true);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  };

  // A node's place as child indexes from the body, and back.
  var pathOf = function (node) {
    var path = [];
    for (; node && node !== document.body; node = node.parentNode)
      path.unshift(Array.prototype.indexOf.call(node.parentNode.childNodes, node));
    return path;
  };
  var nodeAt = function (path) {
    var node = document.body;
    for (var i = 0; node && i < path.length; ++i) node = node.childNodes[path[i]];
    return node;
  };
  var outerQuote = function (node) {
    var found = null;
    for (; node && node !== document.body; node = node.parentNode)
      if (node.nodeType === 1 && node.tagName === 'BLOCKQUOTE') found = node;
    return found;
  };
  // Drops the first line break at the start of what was cut off.
  var dropLeadingBreak = function (node) {
    while (node) {
      var first = node.firstChild;
      while (first && first.nodeType === 3 && first.data === '') first = first.nextSibling;
      if (!first) return;
      if (first.nodeType === 1 && first.tagName === 'BR') { node.removeChild(first); return; }
      if (first.nodeType !== 1) return;
      node = first;
    }
  };
  var hasContent = function (node) {
    return node.textContent.replace(/[\s\u200B]/g, '') !== '' || (node.querySelector && node.querySelector('img') !== null);
  };

  window.zelkSplitQuote = function () {
    var selection = window.getSelection();
    if (!selection.rangeCount) return false;
    var range = selection.getRangeAt(0);
    var quote = outerQuote(range.startContainer);
    if (!quote) return false;
    var before = document.body.innerHTML;
    var caret = {path: pathOf(range.startContainer), offset: range.startOffset};
    try {
      if (!range.collapsed) range.deleteContents();
      var rest = document.createRange();
      rest.setStart(range.startContainer, range.startOffset);
      rest.setEnd(quote, quote.childNodes.length);
      var tail = rest.extractContents();
      dropLeadingBreak(tail);
      var line = document.createElement('div');
      line.setAttribute('style', textStyle());
      line.appendChild(document.createTextNode('\u200B'));
      quote.parentNode.insertBefore(line, quote.nextSibling);
      if (hasContent(tail)) {
        var second = quote.cloneNode(false);
        second.appendChild(tail);
        line.parentNode.insertBefore(second, line.nextSibling);
      }
      var at = document.createRange();
      at.setStart(line.firstChild, 1);
      at.collapse(true);
      selection.removeAllRanges();
      selection.addRange(at);
    } catch (e) {
      document.body.innerHTML = before;
      return false;
    }
    ownUndo = function () {
      document.body.innerHTML = before;
      var node = nodeAt(caret.path);
      if (node) {
        var at = document.createRange();
        at.setStart(node, Math.min(caret.offset, node.nodeType === 3 ? node.data.length : node.childNodes.length));
        at.collapse(true);
        selection.removeAllRanges();
        selection.addRange(at);
      }
      return true;
    };
    changed();
    return true;
  };
  var undoOwnStep = function () {
    if (!ownUndo) return false;
    var step = ownUndo;
    ownUndo = null;
    if (!step()) return false;
    changed();
    return true;
  };
  // Ctrl with B, I or U formats here, among the keys typed before and after it: a command
  // sent from outside the page would reach it by another way, which a busy page serves after
  // the letters typed next.
  var formatKeys = {b: 'bold', i: 'italic', u: 'underline'};
  document.addEventListener('keydown', function (e) {
    var plain = !e.shiftKey && !e.altKey && !e.metaKey;
    var format = e.ctrlKey && plain && e.key.length === 1 ? formatKeys[e.key.toLowerCase()] : undefined;
    if (format) {
      e.preventDefault();
      e.stopPropagation();
      window.zelkExec(format);
    } else if (e.key === 'Enter' && plain && !e.ctrlKey && window.zelkSplitQuote()) {
      e.preventDefault();
      e.stopPropagation();
    } else if (e.key === 'Tab' && plain && !e.ctrlKey) {
      // A tab is spaces the user sees as one; Shift+Tab still leaves the body.
      e.preventDefault();
      e.stopPropagation();
      document.execCommand('insertText', false, '\u00a0\u00a0\u00a0 ');
    } else if ((e.key === 'z' || e.key === 'Z') && plain && e.ctrlKey && undoOwnStep()) {
      e.preventDefault();
      e.stopPropagation();
    }
  }, true);

  // A picture's right edge (or its corner) resizes by the width, its bottom edge by the height;
  // the other side follows the natural proportions.
  var edge = 8;
  var resizing = null;
  var edgeOf = function (e) {
    var img = e.target;
    if (!img || img.tagName !== 'IMG' || !img.naturalWidth || !img.naturalHeight) return null;
    var r = img.getBoundingClientRect();
    var right = e.clientX >= r.right - edge && e.clientX <= r.right + 1;
    var bottom = e.clientY >= r.bottom - edge && e.clientY <= r.bottom + 1;
    if (!right && !bottom) return null;
    return {img: img, byWidth: right, rect: r};
  };
  var cursorFor = function (found) {
    var root = document.documentElement;
    root.classList.remove('zelk-ew', 'zelk-ns');
    if (found) root.classList.add(found.byWidth ? 'zelk-ew' : 'zelk-ns');
  };
  // Ctrl+click follows a link and leaves the caret and the selection where they are; the link
  // cursor shows while Ctrl is held over one.
  var linkAt = function (e) {
    var node = e.target;
    while (node && node.nodeType !== 1) node = node.parentNode;
    var link = node && node.closest ? node.closest('a[href]') : null;
    return link && document.body.contains(link) ? link : null;
  };
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !e.ctrlKey) return;
    var link = linkAt(e);
    if (!link) return;
    e.preventDefault();
    e.stopPropagation();
    console.log('zelk-link:' + link.href);
  }, true);
  document.addEventListener('click', function (e) {
    if (e.ctrlKey && linkAt(e)) { e.preventDefault(); e.stopPropagation(); }
  }, true);
  // Over a link without Ctrl the window shows its address and how to follow it; the window
  // hears only when the link under the pointer changes.
  var hinted = '';
  var hint = function (address) {
    if (address === hinted) return;
    hinted = address;
    console.log('zelk-hint:' + address);
  };
  document.addEventListener('mousemove', function (e) {
    if (resizing) return;
    var link = linkAt(e);
    document.documentElement.classList.toggle('zelk-link', !!(e.ctrlKey && link));
    hint(link && !e.ctrlKey ? link.href : '');
  }, true);
  document.documentElement.addEventListener('mouseleave', function () { hint(''); });
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0) return;
    var found = edgeOf(e);
    if (!found) return;
    e.preventDefault();
    var img = found.img;
    resizing = {img: img, byWidth: found.byWidth, x: e.clientX, y: e.clientY,
                width: found.rect.width, height: found.rect.height,
                before: ['style', 'width', 'height'].map(function (name) { return [name, img.getAttribute(name)]; })};
  }, true);
  document.addEventListener('mousemove', function (e) {
    if (!resizing) { cursorFor(edgeOf(e)); return; }
    e.preventDefault();
    var img = resizing.img, ratio = img.naturalHeight / img.naturalWidth;
    var width, height;
    if (resizing.byWidth) {
      width = Math.max(1, Math.round(resizing.width + e.clientX - resizing.x));
      height = Math.round(width * ratio);
    } else {
      height = Math.max(1, Math.round(resizing.height + e.clientY - resizing.y));
      width = Math.round(height / ratio);
    }
    img.removeAttribute('width');
    img.removeAttribute('height');
    img.style.width = width + 'px';
    img.style.height = height + 'px';
  }, true);
  document.addEventListener('mouseup', function () {
    if (!resizing) return;
    var done = resizing;
    resizing = null;
    cursorFor(null);
    var img = done.img;
    var moved = done.before.some(function (kept) { return img.getAttribute(kept[0]) !== kept[1]; });
    if (!moved) return;
    ownUndo = function () {
      if (!document.body.contains(img)) return false;
      done.before.forEach(function (kept) {
        if (kept[1] === null) img.removeAttribute(kept[0]);
        else img.setAttribute(kept[0], kept[1]);
      });
      return true;
    };
    changed();
  }, true);

  // A large body goes in by parts: its first part at once, the rest appended a slice at a time
  // while the user can already type (an 8,000-row quoted table is laid out whole before the
  // first keys show). Nodes keep their places, so the body ends as the one read at once.
  // pending: a stack of {from, to}: the children of from still to go to the end of to, the
  // innermost container on top, so that the parts arrive in text order.
  var pending = [];
  var weightOf = function (node) { return node.nodeType === 1 ? 1 + node.getElementsByTagName('*').length : 1; };
  // The node goes into to without its children, which wait on the stack.
  var shellInto = function (node, to) {
    var rest = document.createDocumentFragment();
    while (node.firstChild) rest.appendChild(node.firstChild);
    to.appendChild(node);
    return {from: rest, to: node};
  };
  // Moves up to budget elements from the top of the stack; answers what is left of the budget.
  var moveParts = function (budget) {
    while (budget > 0 && pending.length) {
      var entry = pending[pending.length - 1], node = entry.from.firstChild;
      if (!node) { pending.pop(); continue; }
      var weight = weightOf(node);
      if (weight <= budget || !node.firstChild) {
        entry.to.appendChild(node);
        budget -= weight;
      } else {
        pending.push(shellInto(node, entry.to));
        budget -= 1;
      }
    }
    return budget;
  };
  var sliceBudget = 2000, moved = 0;
  // The next slice, laid out before it answers; false once the body is whole. A slice aims at
  // a twentieth of a second, so typed keys and paints come between them; but a table is laid
  // out whole again for every slice added to it, so each slice also adds at least an eighth of
  // what is in: the slices stay few.
  window.zelkLoadMore = function () {
    if (!pending.length) return false;
    var started = performance.now();
    moved += sliceBudget - moveParts(sliceBudget);
    void document.body.offsetHeight;
    var took = Math.max(1, performance.now() - started);
    sliceBudget = Math.max(200, Math.round(moved / 8),
                           Math.round(Math.min(sliceBudget * 2, Math.max(sliceBudget / 2, sliceBudget * 50 / took))));
    return pending.length > 0;
  };
  // The rest at once, for whoever reads the whole body.
  window.zelkLoadRest = function () {
    while (pending.length) moveParts(1e9);
    return true;
  };
  window.zelkGetBody = function () {
    window.zelkReadAt = window.zelkKeys;
    window.zelkLoadRest();
    return document.body ? document.body.innerHTML : '';
  };
  window.zelkSetBody = function (html) {
    ownUndo = null;
    pending = [];
    if (document.body) document.body.innerHTML = html;
    return true;
  };
  // The body, read as the engine reads a page. Only a text with html or body tags of its own
  // needs the whole document read apart (those tags give their attributes, a page colour, to
  // the page's own); the rest goes straight into the body, the quicker way. With firstPart, the
  // body goes in by parts, the first of about that many elements: every node of the top level
  // at once (the large ones empty, filled later), so that what the user deletes or types at the
  // top level is never followed by parts arriving after it.
  window.zelkLoadDocument = function (html, whole, firstPart) {
    ownUndo = null;
    pending = [];
    var source;
    if (whole) {
      var parsed = new DOMParser().parseFromString(html, 'text/html');
      var take = function (from, to) {
        for (var i = 0; i < from.attributes.length; i++) to.setAttribute(from.attributes[i].name, from.attributes[i].value);
      };
      take(parsed.documentElement, document.documentElement);
      take(parsed.body, document.body);
      source = parsed.body;
    } else if (!firstPart) {
      document.body.innerHTML = html;
      return true;
    } else {
      // Read in the body's own context, as setting its HTML reads it.
      source = document.createElement('body');
      source.innerHTML = html;
    }
    document.body.textContent = '';
    if (!firstPart) {
      var nodes = document.createDocumentFragment();
      while (source.firstChild) nodes.appendChild(source.firstChild);
      document.body.appendChild(nodes);
      return true;
    }
    var budget = firstPart, waiting = [];
    while (source.firstChild) {
      var node = source.firstChild, weight = weightOf(node);
      if ((!waiting.length && weight <= budget) || !node.firstChild || weight <= 1) {
        document.body.appendChild(node);
        if (!waiting.length) budget -= weight;
      } else
        waiting.push(shellInto(node, document.body));
    }
    pending = waiting.reverse();
    moveParts(budget);
    moved = firstPart;
    sliceBudget = firstPart;
    return true;
  };
  window.zelkInsert = function (html) {
    ownUndo = null;
    document.body.focus();
    document.execCommand('insertHTML', false, html);
    return true;
  };
  window.zelkCaretToStart = function () {
    var body = document.body;
    if (!body) return false;
    body.focus();
    var range = document.createRange();
    var node = body;
    while (node.firstChild && node.firstChild.nodeType === 1 && node.firstChild.tagName !== 'BR')
      node = node.firstChild;
    range.setStart(node, 0);
    range.collapse(true);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    window.scrollTo(0, 0);
    return true;
  };
  window.zelkFocus = function () { if (document.body) document.body.focus(); return true; };

  // Formatting: the engine's editing commands with FONT elements (as mail readers know them),
  // and the state at the caret, which the window's format bar follows.
  document.execCommand('styleWithCSS', false, false);
  var ownRange = function () {
    var selection = window.getSelection();
    if (!selection.rangeCount) return null;
    var range = selection.getRangeAt(0);
    return document.body.contains(range.commonAncestorContainer) || range.commonAncestorContainer === document.body
      ? range : null;
  };
  var select = function (range) {
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  };
  var textNodesIn = function (range) {
    var found = [];
    var root = range.commonAncestorContainer;
    if (root.nodeType === 3) return root.data.replace(/\u200B/g, '') !== '' ? [root] : [];
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode())
      if (range.intersectsNode(node) && node.data.replace(/[\s\u200B]/g, '') !== '') found.push(node);
    return found;
  };
  // The HTML size at the caret; 0 when the selection's text has several sizes.
  var sizeAt = function () {
    var range = ownRange();
    if (range && !range.collapsed) {
      var sizes = {};
      var nodes = textNodesIn(range);
      for (var i = 0; i < nodes.length; ++i) sizes[getComputedStyle(nodes[i].parentNode).fontSize] = true;
      if (Object.keys(sizes).length > 1) return 0;
    }
    var value = parseInt(document.queryCommandValue('fontSize'), 10);
    return isNaN(value) ? 0 : value;
  };
  var stateOf = function () {
    var q = function (c) { try { return document.queryCommandState(c); } catch (e) { return false; } };
    var v = function (c) { try { return String(document.queryCommandValue(c)); } catch (e) { return ''; } };
    var justify = q('justifyCenter') ? 2 : q('justifyRight') ? 3 : q('justifyFull') ? 4 : q('justifyLeft') ? 1 : 0;
    var range = ownRange();
    return JSON.stringify({bold: q('bold'), italic: q('italic'), underline: q('underline'),
      strike: q('strikeThrough'), justify: justify, ordered: q('insertOrderedList'),
      unordered: q('insertUnorderedList'), font: v('fontName'), size: sizeAt(), fore: v('foreColor'),
      back: v('backColor'), selected: !!range && !range.collapsed, undo: document.queryCommandEnabled('undo'),
      redo: document.queryCommandEnabled('redo')});
  };
  window.zelkState = stateOf;
  // Told as it happens: the page's timers do not run while its own scripts are off.
  var reported = '';
  var report = function () {
    var now = stateOf();
    if (now === reported) return;
    reported = now;
    console.log('zelk-state:' + now);
  };
  document.addEventListener('selectionchange', report);
  document.addEventListener('input', report);
  window.zelkExec = function (command, value) {
    ownUndo = null;
    document.body.focus();
    var done = document.execCommand(command, false, value === undefined ? null : value);
    if (done) changed();
    report();
    return done;
  };
  window.zelkUndo = function (redo) {
    if (!redo && undoOwnStep()) return true;
    return window.zelkExec(redo ? 'redo' : 'undo');
  };
  // No colour: the selection's runs lose the colour set on them.
  window.zelkRemoveColor = function (back) {
    var range = ownRange();
    if (!range) return false;
    var nodes = textNodesIn(range);
    for (var i = 0; i < nodes.length; ++i)
      for (var node = nodes[i].parentNode; node && node !== document.body; node = node.parentNode) {
        if (back) { node.style.backgroundColor = ''; continue; }
        node.style.color = '';
        if (node.tagName === 'FONT') node.removeAttribute('color');
      }
    changed();
    report();
    return true;
  };
  // A font chosen over text in several fonts replaces them all: the selection loses its FONT
  // elements and font families first and stays on the same text.
  window.zelkRemoveFontFamily = function () {
    var range = ownRange();
    if (!range || range.collapsed) return false;
    var box = document.createElement('div');
    box.appendChild(range.cloneContents());
    var elements = box.getElementsByTagName('*');
    for (var i = elements.length - 1; i >= 0; --i) {
      var e = elements[i];
      if (e.tagName === 'FONT') {
        while (e.firstChild) e.parentNode.insertBefore(e.firstChild, e);
        e.parentNode.removeChild(e);
      } else if (e.style) {
        e.style.removeProperty('font');
        e.style.removeProperty('font-family');
        if (e.getAttribute('style') === '') e.removeAttribute('style');
      }
    }
    var length = box.textContent.length;
    document.execCommand('insertHTML', false, box.innerHTML);
    var after = ownRange();
    if (!after) return true;
    var end = document.createRange();
    end.setStart(after.startContainer, after.startOffset);
    end.collapse(true);
    select(end);
    window.getSelection().modify('extend', 'backward', 'character');
    for (var n = 1; n < length; ++n) window.getSelection().modify('extend', 'backward', 'character');
    changed();
    return true;
  };
  // The page colour and picture ride on the body element, outside the body's HTML.
  window.zelkBodyAttribute = function (name, value) {
    if (value === null) return document.body.getAttribute(name) || '';
    if (value === '') document.body.removeAttribute(name);
    else document.body.setAttribute(name, value);
    changed();
    return value;
  };
  window.zelkSelectionText = function () {
    var range = ownRange();
    return range ? range.toString() : '';
  };
  window.zelkInsertText = function (text) {
    ownUndo = null;
    document.body.focus();
    document.execCommand('insertText', false, text);
    return true;
  };

  // Links: what the link command finds at the selection, and the link it makes of it.
  var linkTarget = null;
  window.zelkLinkAt = function () {
    var range = ownRange();
    linkTarget = {range: range ? range.cloneRange() : null, element: null, image: null, control: false};
    var text = range ? range.toString() : '';
    var href = '';
    if (range) {
      var element = null;
      if (range.startContainer === range.endContainer && range.startContainer.nodeType === 1 &&
          range.endOffset - range.startOffset === 1) {
        var only = range.startContainer.childNodes[range.startOffset];
        if (only && only.nodeType === 1 && only.tagName === 'IMG') {
          linkTarget.image = only;
          linkTarget.control = true;
          element = only.parentNode;
        }
      }
      if (!element) {
        element = range.commonAncestorContainer;
        if (element.nodeType !== 1) element = element.parentNode;
      }
      // A link around the run (coloured, underlined or bold inside it) is the one edited.
      var link = element.closest ? element.closest('a[href]') : null;
      if (link && document.body.contains(link)) element = link;
      linkTarget.element = element;
      if (element.hasAttribute && element.hasAttribute('href')) {
        href = element.getAttribute('href');
        if (!text) text = element.innerText;
      }
    }
    return JSON.stringify({text: text, href: href});
  };
  window.zelkSetLink = function (href, text) {
    var target = linkTarget;
    linkTarget = null;
    if (!target) return false;
    ownUndo = null;
    document.body.focus();
    if (target.range) select(target.range);
    var element = target.element, image = target.image;
    var selected = target.range && !target.range.collapsed && target.range.toString() !== '';
    var isLink = element && element.tagName === 'A';
    var inDiv = image && image.parentNode && image.parentNode.tagName === 'DIV';
    var wrap = function (node) {
      var a = document.createElement('a');
      a.setAttribute('href', href);
      node.parentNode.insertBefore(a, node);
      a.appendChild(node);
    };
    if (href) {
      if (image && (inDiv || !isLink)) wrap(image);
      else if (target.control && isLink) element.setAttribute('href', href);
      else if (isLink) {
        element.setAttribute('href', href);
        if (text !== (selected ? target.range.toString() : element.innerText)) {
          if (selected) document.execCommand('insertText', false, text);
          else element.textContent = text;
        }
      } else {
        var a = document.createElement('a');
        a.setAttribute('href', href);
        a.textContent = text || href;
        document.execCommand('insertHTML', false, a.outerHTML);
      }
    } else if (!inDiv) {
      if (target.control) {
        if (element) element.removeAttribute('href');
      } else if (isLink) {
        if (text && text !== element.textContent) element.textContent = text;
        while (element.firstChild) element.parentNode.insertBefore(element.firstChild, element);
        element.parentNode.removeChild(element);
      } else if (selected && text !== target.range.toString())
        document.execCommand('insertText', false, text);
    }
    changed();
    report();
    return true;
  };
})();
)";

// Live spelling of the editable page. The window checks the words (the script asks for the ones
// it has no verdict on) and the script underlines the misspelt ones in a layer of its own beside
// the body, so no mark ever becomes part of the text the window reads and sends. The layer is
// drawn again after each change, and by the window after a resize (zelkSpellRedraw).
const char SpellScript[] = R"(
(function () {
  var on = false, verdicts = new Map(), asked = new Set(), layer = null, scheduled = false, target = null;
  var wordPattern = /[\p{L}\p{M}\p{Nd}'\u2019]+/gu;
  // The marks are kept per block of the body (its children): a box at the block's place holds
  // the marks of its words, so a change measures its own block again and only moves the others.
  // waiting: the blocks that wait for each word's verdict.
  // places: where each block measured last stood (page top and height).
  var blocks = new Map(), dirty = new Set(), allDirty = true, waiting = new Map(), places = new WeakMap();
  var eachWordIn = function (root, fn) {
    if (!root) return;
    if (root.nodeType === 3) {
      wordsOf(root, fn);
      return;
    }
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode())
      if (wordsOf(node, fn) === false) return false;
  };
  var wordsOf = function (node, fn) {
    var parent = node.parentNode && node.parentNode.nodeName;
    if (parent === 'STYLE' || parent === 'SCRIPT') return;
    wordPattern.lastIndex = 0;
    var m;
    while ((m = wordPattern.exec(node.data)) !== null) {
      var word = m[0].replace(/^['\u2019]+|['\u2019]+$/g, '');
      if (!word) continue;
      if (fn(node, m.index + m[0].indexOf(word), word) === false) return false;
    }
  };
  var eachWord = function (fn) { eachWordIn(document.body, fn); };
  var blockOf = function (node) {
    var n = node;
    while (n && n.parentNode && n.parentNode !== document.body) n = n.parentNode;
    return n && n.parentNode === document.body ? n : null;
  };
  var rectOf = function (block) {
    if (block.nodeType === 1) return block.getBoundingClientRect();
    var range = document.createRange();
    range.selectNode(block);
    return range.getBoundingClientRect();
  };
  // Asks the window about the words of the blocks not judged yet.
  // The word the user is typing (the caret at its end): neither judged nor marked until the
  // caret leaves it, so a keystroke inside a word asks the window nothing.
  var typed = null;
  var isTyped = function (node, start) { return typed !== null && node === typed.node && start === typed.start; };
  var collect = function (roots) {
    var need = [];
    roots.forEach(function (root) {
      var rootBlock = root === document.body ? null : blockOf(root);
      eachWordIn(root, function (node, start, word) {
        if (verdicts.has(word) || isTyped(node, start)) return;
        var block = rootBlock || blockOf(node);
        if (!waiting.has(word)) waiting.set(word, new Set());
        if (block) waiting.get(word).add(block);
        if (!asked.has(word)) { asked.add(word); need.push(word); }
      });
    });
    if (need.length) console.log('zelk-spell:' + JSON.stringify(need));
  };
  var ensureLayer = function () {
    if (!layer) {
      layer = document.createElement('div');
      layer.setAttribute('style', 'position:absolute;left:0;top:0;width:0;height:0;pointer-events:none;z-index:2147483647');
    }
    if (layer.parentNode !== document.documentElement) document.documentElement.appendChild(layer);
  };
  var measure = function (block, sx, sy, range) {
    var old = blocks.get(block);
    if (old) { old.box.remove(); blocks.delete(block); }
    var r = rectOf(block), words = [], marks = [];
    places.set(block, {top: r.top + sy, height: r.height});
    eachWordIn(block, function (node, start, word) {
      if (verdicts.get(word) !== false || isTyped(node, start)) return;
      words.push(word);
      range.setStart(node, start);
      range.setEnd(node, start + word.length);
      var rects = range.getClientRects();
      for (var i = 0; i < rects.length; i++) marks.push(rects[i]);
    });
    if (!words.length) return;
    var box = document.createElement('div');
    box.setAttribute('style', 'position:absolute;left:' + (r.left + sx) + 'px;top:' + (r.top + sy) + 'px');
    marks.forEach(function (m) {
      var mark = document.createElement('div');
      mark.setAttribute('style', 'position:absolute;left:' + (m.left - r.left) + 'px;top:' + (m.bottom - r.top - 2) +
        'px;width:' + m.width + 'px;height:0;border-bottom:2px dotted #e0201c');
      box.appendChild(mark);
    });
    layer.appendChild(box);
    blocks.set(block, {box: box, x: r.left, y: r.top, w: r.width, words: words});
  };
  var draw = function () {
    scheduled = false;
    if (!on || !document.body) return;
    ensureLayer();
    if (allDirty) {
      layer.textContent = '';
      blocks.clear();
      dirty.clear();
      for (var child = document.body.firstChild; child; child = child.nextSibling) dirty.add(child);
      allDirty = false;
    }
    var sx = window.scrollX, sy = window.scrollY, range = document.createRange();
    // The changed blocks first: while none of them moved or changed its height, no other block
    // moved either, and a keystroke costs its own block alone.
    var changedBlocks = Array.from(dirty), moved = false;
    dirty.clear();
    changedBlocks.forEach(function (block) {
      if (block.parentNode !== document.body) {
        if (blocks.has(block)) { blocks.get(block).box.remove(); blocks.delete(block); }
        moved = true;
        return;
      }
      var before = places.get(block);
      measure(block, sx, sy, range);
      var after = places.get(block);
      if (!before || before.top !== after.top || before.height !== after.height) moved = true;
    });
    if (!moved) return;
    blocks.forEach(function (entry, block) {
      if (block.parentNode !== document.body) { entry.box.remove(); blocks.delete(block); return; }
      var r = rectOf(block);
      if (r.width !== entry.w) { measure(block, sx, sy, range); return; }
      places.set(block, {top: r.top + sy, height: r.height});
      if (r.left !== entry.x || r.top !== entry.y) {
        entry.box.style.left = (r.left + sx) + 'px';
        entry.box.style.top = (r.top + sy) + 'px';
        entry.x = r.left;
        entry.y = r.top;
      }
    });
  };
  var schedule = function () {
    if (!scheduled) { scheduled = true; setTimeout(draw, 0); }
  };
  var restart = function () {
    if (!on) return;
    allDirty = true;
    collect(document.body ? [document.body] : []);
    schedule();
  };
  // Typing, and any body the window puts in, is checked where it changed: the words of the
  // changed text and of new nodes are judged, their blocks marked again; the marks' own layer is
  // outside the body.
  var changed = function (records) {
    if (!on) return;
    var roots = new Set();
    records.forEach(function (record) {
      if (record.target === document.body) {
        record.addedNodes.forEach(function (node) { dirty.add(node); roots.add(node); });
        record.removedNodes.forEach(function (node) { dirty.add(node); });
        return;
      }
      var block = blockOf(record.target);
      if (block) dirty.add(block);
      if (record.type === 'characterData') roots.add(record.target);
      else record.addedNodes.forEach(function (node) { roots.add(node); });
    });
    collect(roots);
    schedule();
  };
  // The word at the caret once the caret has left it is judged and marked like any other.
  var leaveTyped = function () {
    if (!typed) return;
    var left = typed;
    typed = null;
    var block = blockOf(left.node);
    if (!block) return;
    dirty.add(block);
    collect([left.node]);
  };
  var typedAtCaret = function () {
    var selection = window.getSelection();
    if (!selection.rangeCount || !selection.isCollapsed) return null;
    var node = selection.anchorNode, offset = selection.anchorOffset, found = null;
    if (!node || node.nodeType !== 3) return null;
    wordsOf(node, function (n, start, word) {
      if (offset > start && offset === start + word.length) { found = {node: n, start: start}; return false; }
    });
    return found;
  };
  // A keystroke is checked before it returns: the changes it made are taken from the observer
  // at once, and its block marked again with the verdicts the page keeps, so a word known
  // before needs no trip to the window.
  // Between a typed key's beforeinput and its input event, the changes wait for the input event
  // (the page's other listeners may hand them to the observer before): it alone knows the word
  // at the caret. An edit without its input event is checked a moment later.
  var inInput = false, held = [];
  var observer = new MutationObserver(function (records) {
    if (inInput) held = held.concat(records);
    else changed(records);
  });
  var release = function () {
    var records = held.concat(observer.takeRecords());
    inInput = false;
    held = [];
    return records;
  };
  document.addEventListener('beforeinput', function () {
    inInput = true;
    setTimeout(function () { if (inInput) { changed(release()); schedule(); } }, 0);
  }, true);
  document.addEventListener('input', function (e) {
    var records = release();
    if (!on || !document.body) return;
    var now = e.inputType === 'insertText' && e.data && /[\p{L}\p{M}\p{Nd}'\u2019]$/u.test(e.data) ? typedAtCaret() : null;
    if (typed && (!now || now.node !== typed.node || now.start !== typed.start)) leaveTyped();
    typed = now;
    var started = performance.now();
    changed(records);
    draw();
    // What the last keystroke's check took, for the benchmarks.
    window.zelkSpellKeystrokeMs = performance.now() - started;
  }, true);
  document.addEventListener('selectionchange', function () {
    if (!typed) return;
    var now = typedAtCaret();
    if (now && now.node === typed.node && now.start === typed.start) return;
    leaveTyped();
    schedule();
  });
  window.zelkSpellStart = function () { on = true; restart(); return true; };
  window.zelkSpellStop = function () {
    on = false;
    if (layer && layer.parentNode) layer.parentNode.removeChild(layer);
    layer = null;
    blocks.clear();
    dirty.clear();
    allDirty = true;
    return true;
  };
  // The words of the body not judged yet, for a check that runs without live spelling.
  window.zelkSpellUnjudged = function () {
    window.zelkLoadRest();
    var need = [], seen = new Set();
    eachWord(function (node, start, word) {
      if (!verdicts.has(word) && !seen.has(word)) { seen.add(word); need.push(word); }
    });
    return need;
  };
  window.zelkSpellVerdicts = function (words, wrong) {
    var bad = new Set(wrong);
    // The blocks that waited for these words are measured again.
    words.forEach(function (w) {
      asked.delete(w);
      verdicts.set(w, !bad.has(w));
      var blocksOfWord = waiting.get(w);
      if (blocksOfWord) blocksOfWord.forEach(function (block) { dirty.add(block); });
      waiting.delete(w);
    });
    if (on) schedule();
    return true;
  };
  window.zelkSpellForget = function () { verdicts.clear(); asked.clear(); waiting.clear(); restart(); return true; };
  // The underlined words in text order.
  window.zelkSpellMarked = function () {
    if (scheduled) draw();
    var marked = [];
    if (!on || !document.body) return marked;
    for (var child = document.body.firstChild; child; child = child.nextSibling) {
      var entry = blocks.get(child);
      if (entry) marked = marked.concat(entry.words);
    }
    return marked;
  };
  window.zelkSpellRedraw = function () { if (on) { allDirty = true; draw(); } return true; };
  var wordAt = function (node, offset) {
    var found = null;
    wordsOf(node, function (n, start, word) {
      if (offset >= start && offset <= start + word.length) { found = {node: n, start: start, word: word}; return false; }
    });
    return found;
  };
  // The misspelt word at a point of the page, kept for the replacement; '' for none.
  window.zelkSpellWordAt = function (x, y) {
    target = null;
    var r = document.caretRangeFromPoint(x, y);
    if (!r || r.startContainer.nodeType !== 3) return '';
    var found = wordAt(r.startContainer, r.startOffset);
    if (!found || verdicts.get(found.word) !== false) return '';
    target = found;
    return found.word;
  };
  var selectTarget = function () {
    if (!target || target.node.data.substr(target.start, target.word.length) !== target.word) return false;
    var range = document.createRange();
    range.setStart(target.node, target.start);
    range.setEnd(target.node, target.start + target.word.length);
    var selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;
  };
  window.zelkSpellReplace = function (text) {
    if (!selectTarget()) return false;
    document.execCommand('insertText', false, text);
    target = null;
    return true;
  };
  // The next misspelt word after the one taken before (from the start when Restart), selected
  // and kept; '' when none is left.
  var lastNode = null, lastEnd = 0;
  window.zelkSpellNext = function (restartSearch) {
    window.zelkLoadRest();
    if (restartSearch) { lastNode = null; lastEnd = 0; }
    var passed = lastNode === null, found = null;
    eachWord(function (node, start, word) {
      if (!passed) {
        if (node !== lastNode) return;
        if (start < lastEnd) return;
        passed = true;
      }
      if (verdicts.get(word) === false) { found = {node: node, start: start, word: word}; return false; }
    });
    if (!found) return '';
    target = found;
    lastNode = found.node;
    lastEnd = found.start + found.word.length;
    selectTarget();
    if (found.node.parentNode && found.node.parentNode.scrollIntoView)
      found.node.parentNode.scrollIntoView({block: 'nearest'});
    return found.word;
  };
  // A replacement from the check: the word is replaced and the next search goes on behind it.
  window.zelkSpellReplaceCurrent = function (text) {
    if (!selectTarget()) return false;
    document.execCommand('insertText', false, text);
    var selection = window.getSelection();
    if (selection.rangeCount) {
      var r = selection.getRangeAt(0);
      lastNode = r.endContainer;
      lastEnd = r.endOffset;
    }
    target = null;
    return true;
  };
  if (document.body)
    observer.observe(document.body, {childList: true, subtree: true, characterData: true});
})();
)";
}

// Sets up the one page that serves every body of this view: the scripts are in its collection
// before anything is loaded, so each document LoadBody brings gets them afresh, and the signals
// joined here serve the later documents too.
TComposeWebView::TComposeWebView(QWidget* Parent) : QWebEngineView(Parent), FPage(new TMailBodyPage(this))
{
  QWebEngineScript Script;
  Script.setName(QStringLiteral("zelk-editor"));
  Script.setSourceCode(QString::fromUtf8(EditorScript));
  // The scripts need the document's body: the spell script puts its observer on it as it starts,
  // and does so only once. zelkLoadDocument and zelkSetBody therefore change what is inside the
  // body element and leave the element itself in place.
  Script.setInjectionPoint(QWebEngineScript::DocumentReady);
  // A world apart from the page's own scripts. Every runJavaScript in this file names the same
  // world; from another one the zelk functions and the key counts would not be found on window.
  Script.setWorldId(QWebEngineScript::ApplicationWorld);
  // The body and the key counts belong to the top document; a frame inside a mail must not get an
  // editor of its own.
  Script.setRunsOnSubFrames(false);
  FPage->scripts().insert(Script);
  QWebEngineScript Spelling;
  Spelling.setName(QStringLiteral("zelk-spell"));
  Spelling.setSourceCode(QString::fromUtf8(SpellScript));
  Spelling.setInjectionPoint(QWebEngineScript::DocumentReady);
  // Must be the editor script's world: zelkSpellNext and zelkSpellUnjudged call zelkLoadRest, so
  // that a large body still arriving in slices is searched to its end.
  Spelling.setWorldId(QWebEngineScript::ApplicationWorld);
  Spelling.setRunsOnSubFrames(false);
  FPage->scripts().insert(Spelling);
  setPage(FPage);
  // With this policy Qt leaves context menus to the parent widget, so the engine's own menu does
  // not open over the body.
  setContextMenuPolicy(Qt::NoContextMenu);
  // The script reports a state only when its JSON differs from the last one reported, so moving
  // the caret through evenly formatted text does not emit StateChanged again and again.
  connect(FPage, &TMailBodyPage::StateFromPage, this,
          [this](const QString& Json) { emit StateChanged(ComposeStateFromJson(Json)); });
  // Single shot and started anew by each resize: while a window edge is dragged with less than 100
  // ms between the steps nothing is sent, and one redraw follows 100 ms after the last step.
  FRelayoutTimer.setSingleShot(true);
  FRelayoutTimer.setInterval(100);
  connect(&FRelayoutTimer, &QTimer::timeout, this, [this] {
    // Spelling may have been switched off in the 100 ms since the resize.
    if (FSpelling)
      Post(QStringLiteral("zelkSpellRedraw()"));
  });
  // One round of live spelling: the page sends the words it has no verdict on, JudgeWords sends
  // the verdicts back, and the blocks that waited for those words are drawn again. The page keeps
  // a set of the words asked, so a word on its way is not asked for twice.
  connect(FPage, &TMailBodyPage::SpellFromPage, this, [this](const QString& Json) {
    QStringList Words;
    // Text that is not a JSON array gives no elements, and JudgeWords does nothing for an empty
    // list.
    for (const QJsonValue& Word : QJsonDocument::fromJson(Json.toUtf8()).array())
      Words << Word.toString();
    JudgeWords(Words);
  });
  // The user's word lists changed in any window: each word is judged again.
  // The program's notifier is not this module's to name: its signal is joined by its name.
  if (QObject* Notifier = ModuleHost().Notifier)
    connect(Notifier, SIGNAL(SpellDictChanged()), this, SLOT(RecheckSpelling()));
  // Each body loaded is a new page: live spelling starts again in it.
  connect(this, &TComposeWebView::BodyReady, this, [this] {
    // A new page's spell script starts switched off and without verdicts, so FSpelling has to be
    // carried into each document. FReady is already set when this signal comes, so the script is
    // sent at once.
    if (FSpelling)
      Post(QStringLiteral("zelkSpellStart()"));
  });
  // Ends either a load of LoadBody, which left a body pending, or some other load, whose page
  // counts as whole as it stands. Whether the load succeeded is not looked at: the address check
  // in the script below decides if this is the page the body is meant for.
  connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
    if (!FBodyPending)
    {
      // Both flags are set before the signals, because slots call Post and Call, which look at
      // FReady.
      FReady = true;
      FWhole = true;
      emit BodyReady();
      emit BodyWhole();
      // Comes after the signals, so that the scripts their slots sent, for the caret and the
      // focus, run before the first held key.
      TakeInputAfterScripts();
      return;
    }
    // The body goes in at once and is laid out before the editor counts as ready, so that the
    // first keys typed land in a page that shows. A load ended by the next one finishes in the
    // next page: the body waits for its own.
    // A large body shows its first part here and takes the rest in slices (LoadNextPart).
    const bool InParts = FPendingBody.size() >= PartsFromChars;
    // The parts joined by && run in order: on a page with another address nothing is put in and
    // the answer is false; reading offsetHeight makes the engine lay the body out before it
    // answers. The four values go in through one arg call, which replaces in a single pass, so a
    // "%3" inside the mail's text stays as it is. A body of 200,000 characters is above the limit
    // of 131,072 and gets 1500 as its last value, one of 5,000 gets 0.
    const QString Script =
      QStringLiteral("location.href === %1 && zelkLoadDocument(%2, %3, %4) && document.body.offsetHeight >= 0")
        .arg(JSString(FDocument.toString()), JSString(FPendingBody),
             FPendingWhole ? QStringLiteral("true") : QStringLiteral("false"),
             QString::number(InParts ? FirstPartElements : 0));
    const QPointer<TComposeWebView> Self(this);
    const QUrl Document = FDocument;
    // The answer counts only for the document it was asked for and only once; one that comes after
    // the view went, after another LoadBody, or when the body is ready already changes nothing.
    // After a false answer the body stays pending and the next loadFinished tries again.
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [Self, Document, InParts](const QVariant& Set) {
      if (!Self || Self->FDocument != Document || !Set.toBool() || Self->FReady)
        return;
      Self->FBodyPending = false;
      // The text is let go only now that the page has confirmed it; until then another
      // loadFinished may need it.
      Self->FPendingBody = QString();
      Self->FReady = true;
      Self->FWhole = !InParts;
      // A slot may delete the view, hence the look at Self right after it.
      emit Self->BodyReady();
      if (!Self)
        return;
      // Typing begins with the first part in place; the remaining slices do not hold it up.
      Self->TakeInputAfterScripts();
      if (InParts)
        Self->LoadNextPart();
      else
        emit Self->BodyWhole();
    });
  });
}

// Takes back the document last offered. Before the first LoadBody there is none, and FDocument is
// empty.
TComposeWebView::~TComposeWebView()
{
  if (!FDocument.isEmpty())
    WithdrawMailBody(FDocument);
}

// Starts the two-step load and returns without waiting; BodyReady and BodyWhole, or WaitReady and
// WaitWhole, tell how far it got. InnerHTML goes in as HTML, while BodyStyle becomes the style of
// the body and of new text. The document offered before is withdrawn first.
void TComposeWebView::LoadBody(const QString& InnerHTML, const QString& BodyStyle, bool Blocked)
{
  if (!FDocument.isEmpty())
    WithdrawMailBody(FDocument);
  // From here on Post keeps its scripts for the next BodyReady and eventFilter holds the keys.
  // Keys already in FHeldInput stay there and go into the new body.
  FReady = false;
  FWhole = false;
  FTakesInput = false;
  // The new document counts its keys from none.
  FKeysHanded = {};
  // Handed, handled and offset are read against each other and have to start together. An
  // AwaitKeys still running for the former document notices the change by FDocument and leaves
  // these alone.
  FKeysHandled = {};
  FKeysOffset = {};
  FComposing = false;
  // Scripts that waited for keys were meant for the former body and go with it.
  FAfterKeys.clear();
  // The font of new text rides in the head, where the body's HTML never takes it along.
  const QString Document =
    QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"zelk-text-style\" content=\"%1\">"
                   "<style>html {height: 100%} body {min-height: calc(100% - 16px)}"
                   " html.zelk-link a, html.zelk-link a * {cursor: pointer !important}"
                   " html.zelk-ew, html.zelk-ew * {cursor: ew-resize !important}"
                   " html.zelk-ns, html.zelk-ns * {cursor: ns-resize !important}</style></head>"
                   "<body contenteditable=\"true\" style=\"%1\">%2</body></html>");
  // The style stands in two double-quoted attributes. A quoted font name in it turns into &quot;
  // here, and the engine reads that back as a quotation mark.
  const QString Style = BodyStyle.toHtmlEscaped();
  // The page comes with an empty body and the body follows in one piece: fed to the engine as
  // a page, a large body (a quoted newsletter) arrives in small reads, each laid out again,
  // several times slower than reading it whole.
  static const QRegularExpression PageTag(QStringLiteral("<(html|body)[\\s>/]"),
                                          QRegularExpression::CaseInsensitiveOption);
  // The character after the name keeps longer names out: "<BODY bgcolor" and "<html>" match,
  // "<bodyguard>" does not.
  FPendingWhole = InnerHTML.contains(PageTag);
  // A mail with page tags is set inside the same frame document. When the parser meets a second
  // html or body tag it adds that tag's attributes to the element already there, and those already
  // present keep their value, so the mail's page colour is taken over while the frame's
  // contenteditable and style stand.
  FPendingBody = FPendingWhole ? Document.arg(Style, InnerHTML) : InnerHTML;
  // Set before load, since loadFinished decides by this flag which kind of load has ended.
  FBodyPending = true;
  // The offered page has the style but an empty body. Callbacks tell one load from the next by
  // comparing this address, so each offer needs one of its own.
  FDocument = OfferMailBody(Document.arg(Style, QString()).toUtf8(), Blocked);
  FPage->Document = FDocument;
  load(FDocument);
}

// One slice for each trip: the script moves some elements, its answer comes back, a short pause
// follows and this runs again. The chain ends when the page has nothing left, when another
// document took its place, or when the view is gone.
void TComposeWebView::LoadNextPart()
{
  const QPointer<TComposeWebView> Self(this);
  const QUrl Document = FDocument;
  // The page sizes its slices itself. After a first part of 1500 elements the first slice takes
  // 1500 too; if that took 100 ms the next is 750, if it took 10 ms the next is 3000, since a
  // slice at most doubles, unless an eighth of what is in would be more.
  FPage->runJavaScript(QStringLiteral("zelkLoadMore()"), QWebEngineScript::ApplicationWorld,
                       [Self, Document](const QVariant& More) {
                         if (!Self || Self->FDocument != Document || Self->FWhole)
                           return;
                         // WaitWhole looks at this count to see that the body is still arriving;
                         // only its change matters, so it is not set back for a new document.
                         ++Self->FParts;
                         // False also comes when a read has pulled in the rest meanwhile:
                         // zelkLoadRest empties the page's stack without telling the window, and
                         // the next slice finds nothing to move. So FWhole is set here in either
                         // case.
                         if (!More.toBool())
                         {
                           Self->FWhole = true;
                           emit Self->BodyWhole();
                           return;
                         }
                         // A pause between slices, for typed keys and paints.
                         QTimer::singleShot(PartPauseMs, Self, [Self, Document] {
                           // Another LoadBody may have come during the pause, and its document has
                           // a chain of its own.
                           if (Self && Self->FDocument == Document && !Self->FWhole)
                             Self->LoadNextPart();
                         });
                       });
}

// Lets the keys through again, but only once the page has run everything sent before. It is called
// after BodyReady and after scripts that waited for keys; while input is let through already it
// does nothing.
void TComposeWebView::TakeInputAfterScripts()
{
  if (FTakesInput)
    return;
  // The page runs scripts in the order sent: once this one answers, the caret and focus the
  // window asked for are in place.
  const QPointer<TComposeWebView> Self(this);
  const QUrl Document = FDocument;
  FPage->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld, [Self, Document](const QVariant&) {
    if (!Self || Self->FDocument != Document || !Self->FReady)
      return;
    // Set before the replay, because the replayed events pass through eventFilter again and would
    // otherwise be held a second time.
    Self->FTakesInput = true;
    Self->ReplayHeldInput();
  });
}

// Sends the held events to the widget that takes the engine's keys, oldest first. On their way
// they pass eventFilter and are counted in FKeysHanded like fresh ones, so a later WaitForKeys
// waits for them too.
void TComposeWebView::ReplayHeldInput()
{
  // Sending an event can run an event loop in which another answer calls this again; a second
  // replay inside the first would put later keys ahead of the one being sent.
  if (FReplaying)
    return;
  FReplaying = true;
  const QPointer<TComposeWebView> Self(this);
  // Looked at anew for each event: a key may close the view, load another body or start a paste
  // through PostAfterKeys. The last two clear FTakesInput, and the events still in the list wait
  // for the next replay.
  while (Self && FTakesInput && !FHeldInput.empty())
  {
    // Taken out of the list before it is sent, since handling it may add to the list or enter this
    // code again. The local pointer keeps the event alive until the send returns.
    const std::unique_ptr<QEvent> Held = std::move(FHeldInput.front());
    FHeldInput.erase(FHeldInput.begin());
    // Only the keys themselves: their shortcut checks went through as they came (the window
    // acts on some of them, a paste, and must not twice).
    QCoreApplication::sendEvent(focusProxy() ? focusProxy() : this, Held.get());
  }
  if (Self)
    FReplaying = false;
}

// Puts the view's filter on each child widget as it is added; this is how eventFilter gets to see
// the keys, which go to the engine's widget and not to the view.
bool TComposeWebView::event(QEvent* Event)
{
  // The engine's widget that takes the keys comes and goes with the page's process.
  if (Event->type() == QEvent::ChildAdded)
    if (QObject* Child = static_cast<QChildEvent*>(Event)->child(); Child->isWidgetType())
      Child->installEventFilter(this);
  return QWebEngineView::event(Event);
}

// Holds keys and input method events until FTakesInput, and afterwards counts them as they pass.
// Only the handed side is counted here; what the page has handled is learnt in AwaitKeys.
bool TComposeWebView::eventFilter(QObject* Watched, QEvent* Event)
{
  switch (Event->type())
  {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
      if (!FTakesInput)
      {
        // Qt keeps the original only until this call returns, so a copy is held. Presses, releases
        // and input method events share one list, which keeps their order among each other.
        FHeldInput.push_back(std::unique_ptr<QEvent>(Event->clone()));
        return true;
      }
      // What reaches the engine's widget goes to the page; a shortcut the window took never
      // came here, nor a key typed into a dialog meanwhile. The release of a key whose press
      // went elsewhere (a shortcut's, a key pressed in a dialog) comes here and to the page all
      // the same.
      if (Watched == focusProxy())
      {
        // A press sets the releases back to 0, just as the page's keydown listener does. Pressing
        // a, letting it go and pressing b gives 1 and 0, then 1 and 1, then 2 and 0 for presses
        // and releases.
        if (Event->type() == QEvent::KeyPress)
          FKeysHanded = {FKeysHanded.Down + 1, 0, FKeysHanded.Ime};
        else if (Event->type() == QEvent::KeyRelease)
          ++FKeysHanded.Up;
        else
        {
          // Text put in, or a composition ended (the page has the text or drops it then); a
          // composition's steps are not waited for.
          const auto* Ime = static_cast<QInputMethodEvent*>(Event);
          // Composing "n", then "ni", then putting the text in adds 1 in all. Composing "n" and
          // dropping it also adds 1, by the event whose composition text is empty; an empty event
          // with no composition before it adds nothing.
          if (!Ime->commitString().isEmpty() || (FComposing && Ime->preeditString().isEmpty()))
            ++FKeysHanded.Ime;
          // Changed only after the test above, which asks whether a composition was open before
          // this event.
          FComposing = !Ime->preeditString().isEmpty();
        }
      }
      break;
    default:
      break;
  }
  // Counted input is not taken away here: the base class decides, and the event goes on to the
  // engine.
  return QWebEngineView::eventFilter(Watched, Event);
}

// Answers true once the last slice is in; false when the page never got ready, the view went, or
// neither slices nor work were seen for the quiet wait. Each turn of the loop waits for one new
// slice, so every slice gives the next turn a fresh quiet time.
bool TComposeWebView::WaitWhole()
{
  if (!WaitReady())
    return false;
  // A loaded machine lays a large quote out slowly, and may give the page's process its share
  // of a core only now and then: the wait goes on while slices come or that process works, as a
  // read's does, and gives up once neither happened for the quiet wait, or after the most a read
  // waits.
  const QPointer<TComposeWebView> Self(this);
  QElapsedTimer All;
  All.start();
  while (Self && !FWhole && All.elapsed() < MostWaitMs)
  {
    const int Parts = FParts;
    QEventLoop Loop;
    connect(this, &TComposeWebView::BodyWhole, &Loop, &QEventLoop::quit);
    QTimer Slices;
    // No signal tells of a single slice, so the count is looked at ten times a second. The loop is
    // the receiver, so this connection and the one to BodyWhole end with each turn.
    connect(&Slices, &QTimer::timeout, &Loop, [&] {
      if (!Self || FParts != Parts)
        Loop.quit();
    });
    Slices.start(100);
    WaitWhilePageWorks(Loop);
    // The wait ended without the whole body and without a new slice, so it was the quiet time or
    // the cap that ended it.
    if (Self && !FWhole && FParts == Parts)
      break;
  }
  // Self is asked first: once the view is gone its members may not be read.
  return Self && FWhole;
}

// Returns at once for a page that is ready, otherwise serves events until BodyReady. With no load
// under way nothing sends that signal, and false comes once the quiet wait is over.
bool TComposeWebView::WaitReady()
{
  if (FReady)
    return true;
  QEventLoop Loop;
  connect(this, &TComposeWebView::BodyReady, &Loop, &QEventLoop::quit);
  const QPointer<TComposeWebView> Self(this);
  WaitWhilePageWorks(Loop);
  return Self && FReady;
}

// Runs the loop until someone quits it, or until the page has been quiet for QuietWaitMs or
// MostWaitMs is over. It does not say which of these happened: callers look at their own flags
// afterwards, and must first check that the view still exists.
void TComposeWebView::WaitWhilePageWorks(QEventLoop& Loop)
{
  // A loaded machine may lay a large body out (a quoted newsletter) for far longer than the
  // quiet wait: a read given up meanwhile would take the body for empty, and a save would
  // store it so. The wait goes on while the page's process works.
  const QPointer<TMailBodyPage> Page(FPage);
  qint64 Ticks = ProcessTicks(FPage->renderProcessPid());
  QElapsedTimer Quiet;
  QElapsedTimer All;
  Quiet.start();
  All.start();
  QTimer Check;
  // A quiet wait set below 250 ms is still kept to: with 50 ms the check comes every 50 ms.
  Check.setInterval(std::min(WorkCheckMs, QuietWaitMs));
  // Works on locals and the guarded page pointer, not on the view, which may be destroyed while
  // the loop runs. The locals outlive the connection, since the loop ends inside this function.
  connect(&Check, &QTimer::timeout, &Loop, [&] {
    const qint64 Now = Page ? ProcessTicks(Page->renderProcessPid()) : -1;
    // Both readings must be real. A process that has just appeared would go from -1 to, say, 100
    // and look like 101 ticks of work.
    if (Now >= 0 && Ticks >= 0 && Now - Ticks >= WorkingTicks)
      Quiet.restart();
    Ticks = Now;
    // A page that is gone ends the wait at the next check, and a page that works without a pause
    // ends it at the cap.
    if (!Page || Quiet.elapsed() >= QuietWaitMs || All.elapsed() >= MostWaitMs)
      Loop.quit();
  });
  Check.start();
  Loop.exec();
}

// Compares with what the page last confirmed and does not ask it. AwaitKeys alone raises
// FKeysHandled, so after ordinary typing this stays true until somebody waits, even if the page
// handled the keys long ago.
bool TComposeWebView::KeysPending() const
{
  return Before(FKeysHandled, FKeysHanded);
}

// Presses count first, and releases only between equal presses: 5 presses with 0 releases are not
// before 4 with 1, because a later press settles the releases before it. Input method texts are
// compared on their own, so either of two counts can be before the other: 5 presses and no text, 4
// presses and one text.
bool TComposeWebView::Before(const TKeyCount& A, const TKeyCount& B)
{
  return A.Down < B.Down || (A.Down == B.Down && A.Up < B.Up) || A.Ime < B.Ime;
}

// Moves a count forward and never back. Presses and releases are taken over as a pair, input
// method texts by the larger number: 4, 1, 2 raised to 5, 0, 1 gives 5, 0, 2.
void TComposeWebView::Raise(TKeyCount& Count, const TKeyCount& To)
{
  if (Count.Down < To.Down || (Count.Down == To.Down && Count.Up < To.Up))
  {
    Count.Down = To.Down;
    Count.Up = To.Up;
  }
  Count.Ime = std::max(Count.Ime, To.Ime);
}

// Returns at once and calls Reached later, one time: when the page has handled the keys handed
// over so far, when the wait gives up, or when another document was loaded. Reached is not told
// which, and it is not called if the view is destroyed first.
void TComposeWebView::AwaitKeys(std::function<void()> Reached)
{
  // Keys typed after this call are not waited for.
  const TKeyCount Target = FKeysHanded;
  const QUrl Document = FDocument;
  // Owns the wait's timers and ends them with the view.
  const QPointer<QObject> Wait(new QObject(this));
  // What the question, its answers and the timer share. It is held by shared pointer because an
  // answer can still come in after the wait object is gone.
  struct TState
  {
    QElapsedTimer Quiet, All;
    qint64 Ticks = -1;
    // -1 means that no answer has come yet. A first answer of three zeros thus counts as a change
    // and restarts the quiet time, and giving up can tell a silent page from one that saw no key.
    TKeyCount Page{-1, -1, -1};
    bool Done = false;
    std::function<void()> Ask;
  };
  const auto State = std::make_shared<TState>();
  State->Quiet.start();
  State->All.start();
  // The asking holds the state that holds it: a view gone midway lets go of both.
  connect(Wait.data(), &QObject::destroyed, [State] { State->Ask = nullptr; });
  // Closes the wait. The timer and an answer can both get here, so the first one counts and later
  // calls return. Clearing Ask breaks the ring in which the state holds a function that holds the
  // state.
  const auto Finish = [this, Wait, State, Target, Document, Reached](bool GaveUp) {
    if (State->Done)
      return;
    State->Done = true;
    State->Ask = nullptr;
    // Deleted later and not at once, because this may be running inside the timer that the wait
    // object owns.
    Wait->deleteLater();
    if (GaveUp && FDocument == Document)
    {
      // The page never saw some of the keys (or sees them late): the read or the script goes
      // on without them, and later ones do not wait for them again.
      const TKeyCount Page = State->Page.Down < 0 ? TKeyCount{} : State->Page;
      // The offset turns the page's count into the view's: the number of presses the page never
      // showed, or, below zero, of those it saw and the view did not.
      const qint64 Seen = Page.Down + FKeysOffset.Down;
      const qint64 SeenIme = Page.Ime + FKeysOffset.Ime;
      // With 10 presses handed over and 8 counted by the page, the offset becomes 2. After the
      // next key the page's 9 stands for 11, as many as were handed over, and nobody waits for the
      // two lost ones again.
      if (Seen < Target.Down)
        FKeysOffset.Down = Target.Down - Page.Down;
      if (SeenIme < Target.Ime)
        FKeysOffset.Ime = Target.Ime - Page.Ime;
      // KeysPending is then false until more input is handed over, so the calls that follow do not
      // sit through the same wait again.
      Raise(FKeysHandled, Target);
      if (const auto& Log = ModuleHost().Log)
        Log(QStringLiteral("Compose editor: went on after %1 ms without every key handed to the page "
                           "(presses %2 of %3, releases since %4 of %5, input method texts %6 of %7)")
              .arg(State->All.elapsed())
              .arg(Seen)
              .arg(Target.Down)
              .arg(Page.Up)
              .arg(Target.Up)
              .arg(SeenIme)
              .arg(Target.Ime));
    }
    Reached();
  };
  // Asks the page for its counts, and again a moment after each answer that falls short.
  State->Ask = [this, Wait, State, Target, Document, Finish] {
    // The zeros stand in for counters a page does not have because the editor script has not run
    // in it.
    FPage->runJavaScript(
      QStringLiteral("[window.zelkKeyDowns || 0, window.zelkKeyUps || 0, window.zelkImeTexts || 0]"),
      QWebEngineScript::ApplicationWorld,
      [this, Wait, State, Target, Document, Finish](const QVariant& Answer) {
        // The answer may come after the wait ended or the view went: it then reaches nothing.
        if (!Wait || State->Done)
          return;
        // The target was counted for the former document and means nothing in this one. Reached
        // still runs, so a loop that waits for it ends, and the new document's counts are left as
        // they are.
        if (FDocument != Document)
          return Finish(false);
        // An answer that is no list, or too short a one, gives invalid values, which read as 0.
        const QVariantList Counts = Answer.toList();
        const TKeyCount Page{Counts.value(0).toLongLong(), Counts.value(1).toLongLong(), Counts.value(2).toLongLong()};
        // Unequal, and not only larger: the releases fall back to 0 with each press, and that is
        // progress too.
        if (Page.Down != State->Page.Down || Page.Up != State->Page.Up || Page.Ime != State->Page.Ime)
          State->Quiet.restart();
        State->Page = Page;
        // More presses than were handed is a key that came by no way the view saw: it covers
        // none of those still on their way.
        if (Page.Down + FKeysOffset.Down > FKeysHanded.Down)
          FKeysOffset.Down = FKeysHanded.Down - Page.Down;
        // Also undoes an offset set by giving up when the late input arrives after all: offset 1,
        // page count 3 and 3 handed over would make 4, so the offset goes back to 0. It can go
        // below zero: page count 5 with 4 handed over gives -1, and the page's 6 then stands for
        // 5.
        if (Page.Ime + FKeysOffset.Ime > FKeysHanded.Ime)
          FKeysOffset.Ime = FKeysHanded.Ime - Page.Ime;
        // Releases need no offset, since both sides start them again from 0 at each press.
        const TKeyCount Handled{Page.Down + FKeysOffset.Down, Page.Up, Page.Ime + FKeysOffset.Ime};
        if (!Before(Handled, Target))
        {
          // Raised only to what had been handed over when the wait began; input that came since
          // stays pending for the next one.
          Raise(FKeysHandled, Target);
          return Finish(false);
        }
        QTimer::singleShot(KeyAskMs, Wait, [State] {
          // Finish may have run during the pause, and Ask is empty then.
          if (State->Ask)
            State->Ask();
        });
      });
  };
  // The page's process at work (laying out a large body on a loaded machine) is not quiet.
  State->Ticks = ProcessTicks(FPage->renderProcessPid());
  // A child of the wait object, so it stops when the wait is closed or the view goes. The interval
  // is cut down to a shorter key wait, as in WaitWhilePageWorks.
  auto* Check = new QTimer(Wait);
  Check->setInterval(std::min(WorkCheckMs, KeyWaitMs));
  connect(Check, &QTimer::timeout, Wait, [this, State, Finish] {
    const qint64 Now = ProcessTicks(FPage->renderProcessPid());
    if (Now >= 0 && State->Ticks >= 0 && Now - State->Ticks >= WorkingTicks)
      State->Quiet.restart();
    State->Ticks = Now;
    // Gives up after 5 seconds in which neither the page's counts changed nor its process worked,
    // or after 2 minutes in any case.
    if (State->Quiet.elapsed() >= KeyWaitMs || State->All.elapsed() >= MostWaitMs)
      Finish(true);
  });
  Check->start();
  // The first question goes out at once, with the timer already running, so a page that never
  // answers cannot hold the wait open.
  State->Ask();
}

// The blocking form of AwaitKeys. A key wait of 0 or less switches it off. The view may be gone
// when this returns, so callers check that before they use a member.
void TComposeWebView::WaitForKeys()
{
  if (KeyWaitMs <= 0 || !KeysPending())
    return;
  QEventLoop Loop;
  bool Reached = false;
  // AwaitKeys does not call back for a view that was destroyed, so this has to end the loop in
  // that case.
  connect(this, &QObject::destroyed, &Loop, &QEventLoop::quit);
  // Holds the flag and the loop by reference: the function may return only once this was called or
  // the view went.
  AwaitKeys([&] {
    Reached = true;
    Loop.quit();
  });
  // A quit sent before exec would be lost, so the flag says whether there is still something to
  // wait for.
  if (!Reached)
    Loop.exec();
}

// Runs a script at its place among the keys without blocking the window: after those typed before
// the call, ahead of those typed later. Typing a, pasting X and typing b gives aXb even if the
// page is far behind.
void TComposeWebView::PostAfterKeys(const QString& Script)
{
  if (!FReady)
    return Post(Script);
  // After those waiting already.
  if (!FAfterKeys.empty())
  {
    // The wait started for the first script in the list sends the whole list, so a later one joins
    // it and needs no wait of its own.
    FAfterKeys.push_back(Script);
    return;
  }
  // With nothing on its way the engine runs this script before any key typed from now on, and no
  // key has to be held.
  if (KeyWaitMs <= 0 || !KeysPending())
  {
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
    return;
  }
  FAfterKeys.push_back(Script);
  // Keys typed from now on go in after the script.
  FTakesInput = false;
  const QUrl Document = FDocument;
  // After another LoadBody the list was emptied and the new document opens its input by itself, so
  // there is nothing left to do here.
  AwaitKeys([this, Document] {
    if (FDocument != Document)
      return;
    // The list is emptied before the first script goes out. A script still in it would make
    // PostAfterKeys add to a wait that has already ended.
    for (const QString& Waited : std::exchange(FAfterKeys, {}))
      FPage->runJavaScript(Waited, QWebEngineScript::ApplicationWorld);
    TakeInputAfterScripts();
  });
}

// Runs a script and returns its answer while events go on being served, so other code, even
// another Call, can run in the meantime. If the page does not get ready, the view goes or no
// answer comes in time, the result is an invalid QVariant, which callers turn into false, 0 or an
// empty text.
QVariant TComposeWebView::Call(const QString& Script)
{
  if (!WaitReady())
    return {};
  // Keys typed before the page took them (and scripts waiting for keys) go to it ahead of this
  // script: a read (the save's) holds them.
  const QPointer<TComposeWebView> Self(this);
  // A closed input with nothing held back is no reason to wait. With keys or scripts held, the
  // script has to come after them.
  if (!FTakesInput && (!FHeldInput.empty() || !FAfterKeys.empty()))
  {
    QEventLoop Taken;
    QTimer Poll;
    // No signal tells that input is let through, so the flag is polled. It is set in the same
    // callback that replays the held keys, so they are normally handed over and counted by the
    // time the poll sees it.
    connect(&Poll, &QTimer::timeout, &Taken, [&] {
      if (!Self || FTakesInput)
        Taken.quit();
    });
    Poll.start(20);
    WaitWhilePageWorks(Taken);
    if (!Self)
      return {};
  }
  // Must follow the wait above: replayed keys are counted in FKeysHanded only as they are sent,
  // and here the page is given time to handle them.
  WaitForKeys();
  if (!Self)
    return {};
  // The answer may come after the wait gave up or the editor went: it then reaches nothing.
  auto Answer = std::make_shared<std::pair<bool, QVariant>>();
  auto Loop = std::make_shared<QEventLoop>();
  // A callback that comes after this call returned finds the loop gone and quits nothing. The
  // answer's own storage is shared, so writing to it is still possible then.
  const std::weak_ptr<QEventLoop> Waiting = Loop;
  FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [Answer, Waiting](const QVariant& Value) {
    *Answer = {true, Value};
    if (const auto Running = Waiting.lock())
      Running->quit();
  });
  // If the answer is there already nothing would quit the loop any more, so it is not started.
  if (!Answer->first)
    WaitWhilePageWorks(*Loop);
  // Uses locals only, as the view may have been destroyed during the wait.
  return Answer->first ? Answer->second : QVariant();
}

// Keeps the wish in FSpelling and tells the present page. Documents loaded later get it from the
// BodyReady connection in the constructor.
void TComposeWebView::SetLiveSpelling(bool On)
{
  if (FSpelling == On)
    return;
  FSpelling = On;
  Post(On ? QStringLiteral("zelkSpellStart()") : QStringLiteral("zelkSpellStop()"));
}

// Clears the page's verdicts. With live spelling on, the page asks for all its words again; with
// it off they are judged at the next JudgeAllWords.
void TComposeWebView::RecheckSpelling()
{
  Post(QStringLiteral("zelkSpellForget()"));
}

// Sends back the words together with the misspelt ones among them, because the page takes a word
// that is only in the first list as right: for "teh" and "cat" with "teh" wrong, it keeps false
// for the one and true for the other. If the host offers no SpelledRight, every word counts as
// right.
void TComposeWebView::JudgeWords(const QStringList& Words)
{
  if (Words.isEmpty())
    return;
  QJsonArray All, Wrong;
  const auto& SpelledRight = ModuleHost().SpelledRight;
  for (const QString& Word : Words)
  {
    All.append(Word);
    if (SpelledRight && !SpelledRight(Word))
      Wrong.append(Word);
  }
  // Compact JSON arrays are valid script literals. Nothing waits here, but the page runs scripts
  // in the order sent, so a Call made afterwards already finds these verdicts.
  Post(QStringLiteral("zelkSpellVerdicts(%1, %2)")
         .arg(QString::fromUtf8(QJsonDocument(All).toJson(QJsonDocument::Compact)),
              QString::fromUtf8(QJsonDocument(Wrong).toJson(QJsonDocument::Compact))));
}

// The page first does a redraw that is still due, so the words match the present text. With live
// spelling off the list is empty.
QStringList TComposeWebView::SpellMarkedWords()
{
  return Call(QStringLiteral("zelkSpellMarked()")).toStringList();
}

// Answers the misspelt word at a point of the view, or an empty text. The page remembers the place
// for ReplaceSpellWord and forgets it when the next point is asked.
QString TComposeWebView::SpellWordAt(const QPoint& At)
{
  // The page counts in its own unscaled pixels: at a zoom of 1.5 the view's point 300, 150 is 200,
  // 100 there.
  const qreal Zoom = zoomFactor() > 0 ? zoomFactor() : 1;
  return Call(QStringLiteral("zelkSpellWordAt(%1, %2)").arg(At.x() / Zoom).arg(At.y() / Zoom)).toString();
}

// Needs a SpellWordAt that found a word. False comes back when the text at that place no longer is
// that word. The word is selected and typed over by an editing command, so the engine can undo it.
bool TComposeWebView::ReplaceSpellWord(const QString& Text)
{
  return Call(QStringLiteral("zelkSpellReplace(%1)").arg(JSString(Text))).toBool();
}

// Judges the words that have no verdict yet, whether live spelling is on or not. The page puts in
// the rest of a large body first, so no word is missed.
void TComposeWebView::JudgeAllWords()
{
  JudgeWords(Call(QStringLiteral("zelkSpellUnjudged()")).toStringList());
}

// Selects the next misspelt word and returns it, or an empty text when none is left. Without
// Restart the search goes on behind the word found last.
QString TComposeWebView::NextMisspelt(bool Restart)
{
  // The search finds only words with a verdict of wrong; one not yet judged would be passed over.
  JudgeAllWords();
  return Call(QStringLiteral("zelkSpellNext(%1)").arg(Restart ? QStringLiteral("true") : QStringLiteral("false")))
    .toString();
}

// Replaces the word NextMisspelt selected and moves the place to search from to the end of the new
// text, so the replacement itself is not offered next.
bool TComposeWebView::ReplaceMisspelt(const QString& Text)
{
  return Call(QStringLiteral("zelkSpellReplaceCurrent(%1)").arg(JSString(Text))).toBool();
}

void TComposeWebView::resizeEvent(QResizeEvent* Event)
{
  QWebEngineView::resizeEvent(Event);
  // The lines wrap anew at the new width: the marks are laid again once the page has its layout.
  if (FSpelling && FReady)
    FRelayoutTimer.start();
}

// Reading has two effects in the page: the slices still due are put in, so the text is whole, and
// the key count of this moment is kept for ClearModified. The page colour and picture sit on the
// body element and are not part of this text.
QString TComposeWebView::InnerHTML()
{
  return Call(QStringLiteral("zelkGetBody()")).toString();
}

// Holds for all views of the process. The former value comes back so that a caller can restore it.
int TComposeWebView::SetQuietWait(int Milliseconds)
{
  return std::exchange(QuietWaitMs, Milliseconds);
}

// Also holds for all views; with 0 or less, reads and pastes no longer wait for keys.
int TComposeWebView::SetKeyWait(int Milliseconds)
{
  return std::exchange(KeyWaitMs, Milliseconds);
}

// Both limits are read when a load finishes, so they hold for bodies filled in from then on. A
// small FromChars sends even short texts through the slices. The former pair comes back for
// restoring.
std::pair<qsizetype, int> TComposeWebView::SetPartSizes(qsizetype FromChars, int FirstElements)
{
  const std::pair<qsizetype, int> Before{PartsFromChars, FirstPartElements};
  PartsFromChars = FromChars;
  FirstPartElements = FirstElements;
  return Before;
}

// Returns once the page has the new body or the wait gave up. Slices still due are dropped, and
// the flag for the user's changes is left alone, since setting a body by script raises no input
// event.
void TComposeWebView::SetInnerHTML(const QString& Html)
{
  Call(QStringLiteral("zelkSetBody(%1)").arg(JSString(Html)));
}

void TComposeWebView::InsertHTML(const QString& Html)
{
  // A paste the window takes goes in after the keys typed before it, and before those typed
  // after it.
  PostAfterKeys(QStringLiteral("zelkInsert(%1)").arg(JSString(Html)));
}

// Goes through Call, so a letter typed just before is counted. The comparison makes the answer a
// plain true or false.
bool TComposeWebView::Modified()
{
  return Call(QStringLiteral("window.zelkModified === true")).toBool();
}

// Sends a script without waiting for an answer. Before the page is ready it is kept for the next
// BodyReady; if another body is loaded first, it runs in that one.
void TComposeWebView::Post(const QString& Script)
{
  if (FReady)
  {
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
    return;
  }
  // The receiver makes the connection last for one signal: deleting it ends the connection, and as
  // a child it goes with the view. Qt calls slots in the order they were joined, so scripts kept
  // this way run in the order posted.
  auto* Once = new QObject(this);
  connect(this, &TComposeWebView::BodyReady, Once, [this, Once, Script] {
    Once->deleteLater();
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
  });
}

// An empty hint takes the tooltip away, and the same hint twice does nothing.
void TComposeWebView::SetLinkHint(const QString& Hint)
{
  if (Hint == FLinkHint)
    return;
  // Only a tooltip that still shows this view's own text is hidden; one that another widget put up
  // meanwhile stays.
  if (!FLinkHint.isEmpty() && QToolTip::isVisible() && QToolTip::text() == FLinkHint)
    QToolTip::hideText();
  FLinkHint = Hint;
  // Shown at once: the pointer may rest on the link only for a moment.
  if (!Hint.isEmpty())
    QToolTip::showText(QCursor::pos(), Hint, this);
}

// Clears the flag only for changes the last InnerHTML has read. Read at key count 12 with the last
// change at 11, it becomes false; a key typed during the save makes the change 13, which is more
// than 12, and the flag stays true.
void TComposeWebView::ClearModified()
{
  Post(QStringLiteral("window.zelkModified = window.zelkChangedAt > window.zelkReadAt"));
}

// The caret goes into the innermost first element, short of a line break, so that text typed there
// takes on the formatting of the first line. The page is also scrolled to its top.
void TComposeWebView::CaretToStart()
{
  Post(QStringLiteral("zelkCaretToStart()"));
}

// Two focuses are needed: the widget's, which brings the keys to the engine, and the body's inside
// the page, which makes them land in the text.
void TComposeWebView::FocusBody()
{
  setFocus();
  Post(QStringLiteral("zelkFocus()"));
}

// Reads what the script's stateOf writes, so the names must be the same on both sides. A value
// that is missing or of another type becomes false, 0 or empty, and an empty text gives a state
// with all of them so.
TComposeEditState ComposeStateFromJson(const QString& Json)
{
  const QJsonObject Object = QJsonDocument::fromJson(Json.toUtf8()).object();
  TComposeEditState State;
  State.Bold = Object.value(QLatin1String("bold")).toBool();
  State.Italic = Object.value(QLatin1String("italic")).toBool();
  State.Underline = Object.value(QLatin1String("underline")).toBool();
  State.Strike = Object.value(QLatin1String("strike")).toBool();
  // 1 is left, 2 centred, 3 right, 4 justified, and 0 when the engine reports none of them.
  State.Justify = Object.value(QLatin1String("justify")).toInt();
  State.Ordered = Object.value(QLatin1String("ordered")).toBool();
  State.Unordered = Object.value(QLatin1String("unordered")).toBool();
  State.FontName = Object.value(QLatin1String("font")).toString();
  // The size as an HTML font size, not in points; 0 when the selected text has several sizes or
  // the engine names none.
  State.FontSize = Object.value(QLatin1String("size")).toInt();
  State.ForeColor = Object.value(QLatin1String("fore")).toString();
  State.BackColor = Object.value(QLatin1String("back")).toString();
  State.Selected = Object.value(QLatin1String("selected")).toBool();
  State.CanUndo = Object.value(QLatin1String("undo")).toBool();
  State.CanRedo = Object.value(QLatin1String("redo")).toBool();
  return State;
}

// Answers what the engine's editing command answered. A command that worked marks the body as
// changed, and the new state is reported at once, without waiting for the caret to move. Value
// goes over as a text even when it is empty.
bool TComposeWebView::Exec(const QString& Command, const QString& Value)
{
  return Call(QStringLiteral("zelkExec(%1, %2)").arg(JSString(Command), JSString(Value))).toBool();
}

// Takes back the editor's own last step first, a split quotation or a resized picture, and
// otherwise calls the engine's undo.
void TComposeWebView::Undo()
{
  Call(QStringLiteral("zelkUndo(false)"));
}

// There is no redo for the editor's own steps, so this goes straight to the engine, and an own
// step still waiting for undo is dropped.
void TComposeWebView::Redo()
{
  Call(QStringLiteral("zelkUndo(true)"));
}

// Asks the page now, where StateChanged tells only of changes; each call costs a trip to the page.
TComposeEditState TComposeWebView::State()
{
  return ComposeStateFromJson(Call(QStringLiteral("zelkState()")).toString());
}

// For each piece of selected text the colour is cleared on all elements from it up to the body, so
// text beside the selection in the same element loses it too. With Back the background colours are
// cleared and the text colours kept.
void TComposeWebView::RemoveColor(bool Back)
{
  Call(QStringLiteral("zelkRemoveColor(%1)").arg(Back ? QStringLiteral("true") : QStringLiteral("false")));
}

// The page copies the selection, strips it and inserts it in place of the old one, then selects it
// again by stepping back one character at a time: for "abc" one step and two more. Without a
// selection nothing happens.
void TComposeWebView::RemoveFontFamilyFromSelection()
{
  Call(QStringLiteral("zelkRemoveFontFamily()"));
}

// Empty when nothing is selected or the selection lies outside the body.
QString TComposeWebView::SelectionText()
{
  return Call(QStringLiteral("zelkSelectionText()")).toString();
}

// Goes in as plain text in place of the selection, so a "<" shows as typed; InsertHTML is the one
// that reads markup.
void TComposeWebView::InsertText(const QString& Text)
{
  Call(QStringLiteral("zelkInsertText(%1)").arg(JSString(Text)));
}

// Besides answering, this makes the page remember the selection and the link or picture there for
// SetLink, so that a dialog may take the focus in between. With nothing selected inside a link,
// Text is the link's own text. Both stay empty when there is no answer.
void TComposeWebView::LinkAt(QString& Text, QString& Href)
{
  const QJsonObject Object = QJsonDocument::fromJson(Call(QStringLiteral("zelkLinkAt()")).toString().toUtf8()).object();
  Text = Object.value(QLatin1String("text")).toString();
  Href = Object.value(QLatin1String("href")).toString();
}

// Works on what the last LinkAt remembered and uses it up, so each call needs a LinkAt before it.
// An empty Href takes a text link away and keeps its content; a new link without Text shows its
// address instead.
void TComposeWebView::SetLink(const QString& Href, const QString& Text)
{
  Call(QStringLiteral("zelkSetLink(%1, %2)").arg(JSString(Href), JSString(Text)));
}

// The null makes the page read the attribute without marking the body as changed; a missing one
// comes back empty.
QString TComposeWebView::BodyColor()
{
  return Call(QStringLiteral("zelkBodyAttribute('bgcolor', null)")).toString();
}

// An empty colour removes the attribute. Either way the body then counts as changed.
void TComposeWebView::SetBodyColor(const QString& Color)
{
  Call(QStringLiteral("zelkBodyAttribute('bgcolor', %1)").arg(JSString(Color)));
}

QString TComposeWebView::BodyBackground()
{
  return Call(QStringLiteral("zelkBodyAttribute('background', null)")).toString();
}

// Works like SetBodyColor: an empty address removes the picture, and the body counts as changed.
void TComposeWebView::SetBodyBackground(const QString& Address)
{
  Call(QStringLiteral("zelkBodyAttribute('background', %1)").arg(JSString(Address)));
}

// Passes the view's signals on to the callbacks of the base class. Each callback is looked at when
// its signal comes, so it may be set, replaced or left empty after construction.
TComposeWebEdit::TComposeWebEdit(QWidget* Parent) : TComposeHTMLEdit(Parent), FView(new TComposeWebView(this))
{
  EmbedEngineView(this, FView);
  connect(FView, &TComposeWebView::BodyReady, this, [this] {
    if (OnBodyReady)
      OnBodyReady();
  });
  connect(FView, &TComposeWebView::BodyWhole, this, [this] {
    if (OnBodyWhole)
      OnBodyWhole();
  });
  connect(FView, &TComposeWebView::StateChanged, this, [this](const TComposeEditState& State) {
    if (OnStateChanged)
      OnStateChanged(State);
  });
  // Joined to the page object itself; LoadBody loads each document into the same page, so one
  // connection lasts as long as the view.
  connect(FView->BodyPage(), &TMailBodyPage::KeyFromPage, this, [this](int Key) {
    if (OnKeyFromPage)
      OnKeyFromPage(Key);
  });
  connect(FView->BodyPage(), &TMailBodyPage::LinkFromPage, this, [this](const QUrl& Url) {
    if (OnLinkFromPage)
      OnLinkFromPage(Url);
  });
  connect(FView->BodyPage(), &TMailBodyPage::HintFromPage, this, [this](const QString& Address) {
    if (OnHintFromPage)
      OnHintFromPage(Address);
  });
}

// Goes straight to the page, past Call and Post: it waits neither for BodyReady nor for keys on
// their way, and Done gets the answer later.
void TComposeWebEdit::RunScript(const QString& Script, std::function<void(const QVariant&)> Done)
{
  FView->page()->runJavaScript(Script, QWebEngineScript::ApplicationWorld, Done);
}

void TComposeWebEdit::PageAction(TComposePageAction Action)
{
  // Indexed by the value of Action, so the order here must be that of TComposePageAction, and a
  // new action needs its entry at the same place. Undo and Redo here are the engine's own;
  // TComposeWebView::Undo is the one that first takes back the editor's own step.
  static constexpr QWebEnginePage::WebAction Actions[] = {
    QWebEnginePage::Cut,       QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::PasteAndMatchStyle,
    QWebEnginePage::SelectAll, QWebEnginePage::Undo, QWebEnginePage::Redo};
  FView->triggerPageAction(Actions[int(Action)]);
}
