#pragma once

// The card units of comm/ (scanner, transfers, image builders, card rows) have no translator: they report the
// program's French texts, sometimes completed with numbers. The main window shows them through here, in the
// language in use.

#include <QString>

namespace cardtexts {

// `text` in the current language: a known text, or a known text with its numbers and names filled in, comes back
// translated with the same values; any other text comes back unchanged.
QString translated(const QString &text);

// ---- What the card page says about a card's write, in the language in use ------------------------------------
// A card as messages name it: 'name' (UID, network address, or "USB" for the serial card).
QString cardName(const QString &name, const QString &address);
// Writes that ended well (every page and the commit acknowledged, or the serial card's acknowledgement).
QString configWritten(const QString &card);
QString listsWritten(const QString &card, int lines);
QString csvWritten(const QString &card, int lines);
QString pictureWritten(const QString &card, int number);
// Network cards do not acknowledge: what went out is said as sent.
QString configSent(const QString &card);
QString listsSent(const QString &card, int lines);
// The serial card acknowledges later: what went out, waiting for its answer.
QString listsSentSerial(const QString &card, int bytes);
// Failures, naming the card and what to check.
QString noAnswer(const QString &card);
QString incompleteWrite(const QString &card, int pagesAcked, int pagesTotal);
QString serialSendFailed(const QString &card);
QString networkOff(const QString &card);
// `action` (already translated) has no equivalent for this card's link.
QString notForSerialCard(const QString &action);
QString notForRdmCard(const QString &action);
QString notForModel(const QString &action, int model);

} // namespace cardtexts
