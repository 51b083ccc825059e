#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>

// One simulated card: an RDM responder answering like the Glintrow cards.
struct SimCard
{
    quint64 uid = 0;
    int model = 0;          // model id of the identification reply and byte 47 of the record
    quint32 version = 0;    // DEVICE_INFO bytes 6..9
    QString label;
    int dmxAddress = 1;
    QByteArray record;      // the 92-byte CardRecord
    QByteArray jsonConfig;  // non-empty: the card keeps its configuration as JSON text
    bool identification = true; // answers the maker's identification (0x8001)
    bool deviceInfo = true;     // answers DEVICE_INFO (false: NACK, as some firmware does)
    bool acceptTransfers = true; // false: the transfer init is NACKed, nothing is ever stored
    int readPageSize = 128;     // bytes of stored data per read-page reply
    // >= 0: the card answers that many transfer pages and read pages (0x800B, 0x8010), then leaves the line
    // (silent), as a card unplugged in the middle of a transfer.
    int pagesBeforeSilence = -1;

    // Off the line: answers nothing at all, discovery included (a card unplugged or powered off).
    bool silent = false;

    // Live state.
    bool muted = false;
    bool identify = false;
    int powerState = 0;
    int resetCount = 0;
    QByteArray lastLineTest;
    QMap<QPair<int, int>, QByteArray> stored; // committed transfers by (type, index)

    // Transfer in progress (after a good init).
    bool transferActive = false;
    int transferType = 0;
    int transferIndex = 0;
    int transferSize = 0;
    QByteArray transferData;
    QList<int> pagesReceived;
};

// The 92-byte CardRecord from a JSON description (keys "name", "mode", "period", "options", "nbrLines",
// "universe", "totalLeds", "lineLeds", "lineOffsets"); address, UID and model come from the card.
QByteArray buildCardRecord(const SimCard &card, const QJsonObject &description);

// A card UID in any form the program takes (parseCardUid: "7a7000000001", "7a:70:00:00:00:01",
// "7a-70-00-00-00-01", "7a70:00000001"); `why` says what is wrong with anything else.
bool parseUid(const QString &text, quint64 *uid, QString *why = nullptr);
// "0.3.1.2" -> 0x00030102.
bool parseVersion(const QString &text, quint32 *version);

// All the cards on one DMX line, plus what the line carried. Thread-safe: a line server thread answers
// while a test thread inspects.
class CardSimBus
{
public:
    CardSimBus() = default;

    // Loads {"cards": [...]} (see the README of tools/cardsim). Returns false with a message on error.
    bool loadCards(const QByteArray &json, QString *error = nullptr);
    bool loadCardsFile(const QString &path, QString *error = nullptr);
    void addCard(const SimCard &card);
    // A card leaves the line (silent) or comes back; false when no card has that UID.
    bool setSilent(quint64 uid, bool silent);
    bool removeCard(quint64 uid);

    // Handles one packet sent after a break. Returns the bytes the line carries back (empty: silence).
    // Ordinary RDM answers start with the 0x00 byte that the responder's break reads as; discovery answers
    // have no break.
    QByteArray handlePacket(const QByteArray &packet);

    // Where committed transfers, line tests and card state are written ("" = nowhere).
    void setStoreDirectory(const QString &dir);
    // Called (outside the lock) with every DMX frame (start code 0) received.
    void setDmxFrameCallback(std::function<void(const QByteArray &)> callback);

    QList<SimCard> cards() const;
    SimCard card(quint64 uid) const;
    bool hasCard(quint64 uid) const;
    QByteArray lastDmxFrame() const; // 513 bytes, empty before the first frame
    int dmxFrameCount() const;
    int discoveryRequests() const;
    int rdmRequests() const;

private:
    QByteArray handleRdm(const QByteArray &packet);
    QByteArray answer(SimCard &card, int commandClass, int pid, const QByteArray &data, bool *respond,
                      int *responseType);
    void persist(const SimCard &card, const QString &suffix, const QByteArray &bytes) const;
    void persistState(const SimCard &card) const;

    mutable QMutex m_mutex;
    QList<SimCard> m_cards;
    QString m_storeDir;
    std::function<void(const QByteArray &)> m_frameCallback;
    QByteArray m_lastFrame;
    int m_frames = 0;
    int m_discoveryRequests = 0;
    int m_rdmRequests = 0;
};
