#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class FtdiPort;
class qtRdm;

// Which of the three status images the main window's usbStateLabel shows.
enum class DmxStatusIcon {
    Unset,     // nothing decided yet (start-up)
    DmxOut,    // widget open and sending
    NoDmx,     // no widget, or the widget failed
    SerialUsb, // frames going out over the serial link
};
QString dmxStatusIconPath(DmxStatusIcon icon);

// What the main window plugs into the output tick. Every member is optional.
struct DmxOutputHooks
{
    std::function<void()> cardScanStep;                          // tick while the card page shows
    std::function<void(const QByteArray &dmxFrame)> sendNetwork; // every frame (513 bytes), any local path
    std::function<bool()> serialLinkOpen;                        // serial card link open?
    std::function<void(const QByteArray &universe)> serialSendDmx; // 512 bytes, no start code
    std::function<void()> openSerialLink;                        // retry step, after both widget attempts failed
};

struct DmxTickResult
{
    bool cardPage = false;     // the card-scan step ran instead of output
    bool frameWritten = false; // 513 bytes went to the widget
    bool writeFailed = false;  // the widget write failed and its handle was forgotten
    bool serialSent = false;   // the universe went to the serial link
    bool openAttempted = false;
    bool switchTo50Ms = false; // the second open of the retry step succeeded
    DmxStatusIcon icon = DmxStatusIcon::Unset; // icon now shown
};

// DMX512 output through the USB widget: finds and opens the interface, sends the universe once per tick and
// reopens the interface when it goes away. The main window keeps the universe and the timer; its
// openDmxWidget() and timerfunc() delegate here.
class DmxOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr int kUniverseSize = 512;
    static constexpr int kFrameSize = 513;
    static constexpr int kInitialRetryCountdown = 5;
    static constexpr int kRetryCountdown = 20;
    static constexpr int kStartIntervalMs = 100;
    static constexpr int kOpenIntervalMs = 50;
    // While the card page shows no frame goes out, so the line is checked every this many ticks (a receive purge,
    // harmless between two RDM exchanges): a line that went away is noticed and reopened there too.
    static constexpr int kCardPageLineCheckTicks = 10;

    // Takes ownership of the port (see createFtdiPort); a null port acts as "none".
    explicit DmxOutput(std::unique_ptr<FtdiPort> port, qtRdm *rdm = nullptr, QObject *parent = nullptr);
    ~DmxOutput() override; // closes the interface

    void setRdm(qtRdm *rdm);
    void setHooks(DmxOutputHooks hooks);

    // Finds and opens the first device and sets it up for DMX512; true on success.
    bool openDmxWidget();
    // One tick of the output timer. `universe` holds kUniverseSize bytes.
    DmxTickResult tick(const unsigned char *universe, bool cardPageShowing);
    // Closes the interface and forgets the handle (at exit; also usable before swapping ports).
    void closeWidget();
    // The line failed under an exchange (a frame or an RDM request): the handle is forgotten, the icon turns to
    // noDMX and the retry step reopens the interface, whichever page shows.
    void lineFailed();

    bool widgetOpen() const { return m_widgetOpen; }
    FtdiPort *handle() const { return m_handle; } // null when no widget is held
    FtdiPort *port() const { return m_port.get(); }
    int lastStatus() const { return m_lastStatus; }
    int openRetryCountdown() const { return m_openRetryCountdown; }
    const QByteArray &dmxFrame() const { return m_dmxFrame; }
    DmxStatusIcon icon() const { return m_icon; }

signals:
    void statusIconChanged(const QString &resourcePath);
    void intervalChangeRequested(int ms);

private:
    void showIcon(DmxStatusIcon icon);
    bool serialLinkOpen() const;

    std::unique_ptr<FtdiPort> m_port;
    qtRdm *m_rdm = nullptr;
    DmxOutputHooks m_hooks;
    FtdiPort *m_handle = nullptr;
    bool m_widgetOpen = false;
    int m_lastStatus = 0;
    int m_openRetryCountdown = kInitialRetryCountdown;
    QByteArray m_dmxFrame;
    DmxStatusIcon m_icon = DmxStatusIcon::Unset;
    int m_lineCheckCountdown = kCardPageLineCheckTicks;
    QMetaObject::Connection m_rdmConnection;
};
