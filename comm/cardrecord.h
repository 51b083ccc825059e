#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The 92-byte binary configuration of the two oldest card models, as GET 0x8005 returns it, as a configuration
// transfer writes it back and as network replies carry it. Multi-byte fields are little-endian except the UID.
//
// The name is Latin-1 text: one byte per character, so the 35-byte limit is also a character limit and a cut can
// never split a character. Characters outside Latin-1 are stored as '?'.
//
// Bytes the program does not edit (8..9 and 86..91) are kept from the parsed source, so build() of a parsed
// record reproduces them; a record built from scratch has zeros there.
struct CardRecord
{
    static constexpr int kSize = 92;
    static constexpr int kNameOffset = 10;
    static constexpr int kNameField = 36;     // text and its NUL
    static constexpr int kMaxNameBytes = 35;
    static constexpr int kLines = 8;

    // Option bits of byte 49.
    static constexpr int kOptionS = 0x01;     // wiring in S
    static constexpr int kOptionC = 0x02;     // all lines grouped on output 1
    static constexpr int kLedTypeShift = 2;   // bits 2..7: LED type

    quint16 address = 0;        // 0..1
    quint64 uid = 0;            // 2..7, big-endian on the wire
    QByteArray name;            // 10..45, Latin-1, at most 35 bytes, no NUL
    quint8 mode = 0;            // 46, index into the mode names
    quint8 model = 0;           // 47
    quint8 period = 0;          // 48, LED frame period in ms
    quint8 options = 0;         // 49
    quint16 totalLeds = 0;      // 50..51
    quint8 lines = 0;           // 52
    quint8 universe = 0;        // 53, network transfers only
    std::array<quint16, kLines> lineSizes{};   // 54..69
    std::array<quint16, kLines> lineOffsets{}; // 70..85
    std::array<quint8, 2> reserved8{};         // 8..9, kept as received
    std::array<quint8, 6> reserved86{};        // 86..91, kept as received

    // False (and *record untouched) when fewer than 92 bytes are given; extra bytes are ignored.
    static bool parse(const QByteArray &bytes, CardRecord *record);
    // Exactly 92 bytes.
    QByteArray build() const;

    QString nameText() const;               // Latin-1 decoding of the name bytes
    void setName(const QString &text);      // encoded as Latin-1, cut at 35 bytes

    bool optionS() const { return options & kOptionS; }
    bool optionC() const { return options & kOptionC; }
    int ledType() const { return options >> kLedTypeShift; }
    void setOptionS(bool on);
    void setOptionC(bool on);
    void setLedType(int type);              // 0..63, higher bits dropped
};

// Latin-1 bytes of `text`, at most `maxBytes`; characters outside Latin-1 (surrogate pairs included) become '?'.
QByteArray latin1Truncated(const QString &text, int maxBytes);

// Card table cell of an output line: the LED count, then "o" and the start offset when it is not 0 ("60o10").
QString lineCellText(int leds, int offset);
// Reads "60o10" or "60" back. Empty or non-numeric parts read as 0 and give false; values are clamped to 0..65535.
bool parseLineCellText(const QString &text, int *leds, int *offset);

// 0x00030102 <-> "0.3.1.2" (four bytes in decimal, most significant first).
QString versionText(quint32 version);
bool parseVersionText(const QString &text, quint32 *version);

// A UID as 12 lower-case hexadecimal digits, zero-padded.
QString uidText(quint64 uid);
// A UID in the forms people paste, upper or lower case, blanks around it ignored: 12 hexadecimal digits
// ("7a7000000010"), the same with ":" or "-" between every two digits ("7a:70:00:00:00:10", "7a-70-00-00-00-10"),
// or manufacturer and device apart ("7a70:00000010"). Anything else is refused, with `why` (English, one clause)
// saying what is wrong.
bool parseUidText(const QString &text, quint64 *uid, QString *why = nullptr);
// parseUidText, then only a UID one card can have: not 0, not the broadcast to every card (ffffffffffff) nor to
// every card of one maker (device ffffffff).
bool parseCardUid(const QString &text, quint64 *uid, QString *why = nullptr);
// The accepted forms, for messages: "7a7000000010, 7a:70:00:00:00:10, 7a-70-00-00-00-10 or 7a70:00000010".
QString uidFormsText();
