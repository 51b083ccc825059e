#pragma once

// The card units of comm/ (scanner, transfers, image builders, card rows) have no translator: they report the
// program's French texts, sometimes completed with numbers. The main window shows them through here, in the
// language in use.

#include <QString>

namespace cardtexts {

// `text` in the current language: a known text, or a known text with its numbers and names filled in, comes back
// translated with the same values; any other text comes back unchanged.
QString translated(const QString &text);

} // namespace cardtexts
