#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// The serial card ("qzrAmbrel") on a pseudo-terminal: the tool opens the terminal's device path as its serial
// port, this side answers as the card. A thread of its own reads the terminal, so the tool may block on the
// port (probe) while the card answers. Every accessor is thread-safe.
class CardSimSerial
{
public:
    CardSimSerial();
    ~CardSimSerial(); // stops the thread and closes the terminal
    CardSimSerial(const CardSimSerial &) = delete;
    CardSimSerial &operator=(const CardSimSerial &) = delete;

    // Creates the pseudo-terminal and starts answering. False with a message on failure.
    bool start(QString *error = nullptr);
    void stop();
    QString devicePath() const { return m_path; } // what the tool opens, e.g. /dev/pts/3

    // What the card answers to the probe (raw bytes, no frame); default "qzrAmbrel", empty: silent.
    void setProbeAnswer(const QByteArray &answer);
    // The card's version text (answered NUL-terminated to command 9).
    void setVersion(const QByteArray &text);
    // The configuration the card holds (answered to command 2, replaced by command 4).
    void setConfig(const QByteArray &config);
    // Folder for serial_config.json, serial_list.bin, serial_linetest.bin and serial_events.log ("" = none).
    void setStoreDirectory(const QString &dir);
    // Called on the card's thread with every DMX frame received (513 bytes: start code 0, then 512 slots).
    void setDmxFrameCallback(std::function<void(const QByteArray &)> callback);
    // Called on the card's thread with one line per command other than DMX.
    void setLogCallback(std::function<void(const QString &)> callback);

    // Writes bytes to the tool as if the card had sent them.
    bool sendRaw(const QByteArray &bytes);

    QByteArray config() const;
    QByteArray lastList() const;
    QByteArray lastLineTest() const;
    QByteArray lastDmxFrame() const; // 513 bytes, empty before the first frame
    int dmxFrameCount() const;
    int probeCount() const;
    int updateCount() const;
    QList<int> commands() const;     // every command received, in order (DMX frames included)

private:
    void run();
    void handle(int command, const QByteArray &payload);
    bool writeAll(const QByteArray &bytes);
    void store(const QString &name, const QByteArray &bytes) const;
    void log(const QString &line);

    int m_master = -1;
    int m_slave = -1; // kept open so the terminal stays up while the tool closes and reopens it
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable QMutex m_mutex; // everything below
    mutable QMutex m_writeMutex;
    QByteArray m_probeAnswer = QByteArrayLiteral("qzrAmbrel");
    QByteArray m_version = QByteArrayLiteral("qzrAmbrel 1.0.0");
    QByteArray m_config;
    QString m_storeDir;
    std::function<void(const QByteArray &)> m_dmxCallback;
    std::function<void(const QString &)> m_logCallback;
    QByteArray m_lastList;
    QByteArray m_lastLineTest;
    QByteArray m_lastDmx;
    int m_dmxFrames = 0;
    int m_probes = 0;
    int m_updates = 0;
    QList<int> m_commands;
};
