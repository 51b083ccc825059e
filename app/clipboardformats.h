#pragma once

// Widget-free building and parsing of the plain texts the show editor exchanges through the system clipboard and
// by drag and drop: 8 or 16 channel values, one memory, a whole list. Fields are separated by a tab; a list ends
// every line (also the last) with a line feed.

#include <QString>
#include <QVector>

namespace clipfmt {

// One memory as the memory table holds it: name, duration ("m:ss"), values text (sixteen numbers joined by ",").
struct Memory
{
    QString nom;
    QString tps;
    QString dmx;

    bool operator==(const Memory &other) const
    {
        return nom == other.nom && tps == other.tps && dmx == other.dmx;
    }
};

// A memory read from line `line` of a pasted list; lines that are not memories leave gaps in the numbering.
struct ListLine
{
    int line = 0;
    Memory memory;
};

// The first `count` channel values joined by tabs, no line end ("copy8" and "Copy16").
QString channelsText(const QVector<int> &values, int count);

// "Coller": the text split at tabs, or, when that does not give 8 to 16 fields, at runs of white space. The
// values of channels 1, 2, ... (8 to 16 of them; fields that are not numbers give 0), or nothing at all.
QVector<int> parsePasteValues(const QString &text);

// Ctrl+V on the DMX tab: every tab-separated field, channel 1 first (non-numbers give 0); nothing when there are
// more than 16 fields.
QVector<int> parseKeyPasteValues(const QString &text);

// One memory: name, tab, duration, tab, values, no line end.
QString memoryText(const Memory &memory);

// Ctrl+V on the memories tab: the first line of the text split at tabs; false unless it holds at least the three
// fields name, duration and values.
bool parseMemoryText(const QString &text, Memory &memory);

// "Liste -> PressPapier": one memory per line, each line ended by a line feed.
QString listText(const QVector<Memory> &memories);

// "Liste <- PressPapier": the text split at line feeds; carriage returns are dropped, lines shorter than two
// characters or without exactly three tab-separated fields are skipped.
QVector<ListLine> parseListText(const QString &text);

// Plain text dropped on the memory table: fields split at tab, BEL or line feed, empty fields dropped, taken three
// by three. `fieldCount` receives the number of fields; when it is not a multiple of 3 the result is empty.
QVector<Memory> parseDroppedText(const QString &text, int *fieldCount = nullptr);

} // namespace clipfmt
