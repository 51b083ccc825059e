#include "dmxoutput.h"

#include "ftdiport.h"
#include "qtrdm.h"

#include <QDebug>

#include <cstring>

QString dmxStatusIconPath(DmxStatusIcon icon)
{
    switch (icon) {
    case DmxStatusIcon::DmxOut: return QStringLiteral(":/images/img/DMXout.png");
    case DmxStatusIcon::NoDmx: return QStringLiteral(":/images/img/noDMX.png");
    case DmxStatusIcon::SerialUsb: return QStringLiteral(":/images/img/USB.png");
    case DmxStatusIcon::Unset: break;
    }
    return QString();
}

DmxOutput::DmxOutput(std::unique_ptr<FtdiPort> port, qtRdm *rdm, QObject *parent)
    : QObject(parent), m_port(port ? std::move(port) : std::make_unique<NullFtdiPort>()), m_rdm(nullptr),
      m_dmxFrame(kFrameSize, '\0')
{
    setRdm(rdm);
}

DmxOutput::~DmxOutput()
{
    closeWidget();
}

void DmxOutput::setRdm(qtRdm *rdm)
{
    if (m_rdmConnection)
        disconnect(m_rdmConnection);
    m_rdmConnection = {};
    m_rdm = rdm;
    if (m_rdm) {
        m_rdmConnection = connect(m_rdm, &qtRdm::lineFailed, this, &DmxOutput::lineFailed);
        if (m_widgetOpen)
            m_rdm->setHandle(m_handle);
    }
}

void DmxOutput::lineFailed()
{
    if (!m_widgetOpen && !m_handle)
        return;
    qDebug().noquote() << QStringLiteral("Ligne DMX perdue");
    showIcon(DmxStatusIcon::NoDmx);
    m_handle = nullptr;
    m_widgetOpen = false;
    if (m_rdm)
        m_rdm->setHandle(nullptr);
}

void DmxOutput::setHooks(DmxOutputHooks hooks)
{
    m_hooks = std::move(hooks);
}

void DmxOutput::showIcon(DmxStatusIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    emit statusIconChanged(dmxStatusIconPath(icon));
}

bool DmxOutput::serialLinkOpen() const
{
    return m_hooks.serialLinkOpen && m_hooks.serialLinkOpen();
}

void DmxOutput::closeWidget()
{
    if (m_port && m_port->isOpen())
        m_port->close();
    m_handle = nullptr;
    m_widgetOpen = false;
}

bool DmxOutput::openDmxWidget()
{
    unsigned count = 0;
    m_lastStatus = m_port->deviceCount(&count);
    if (m_lastStatus != FtOk || count == 0) {
        showIcon(DmxStatusIcon::NoDmx);
        m_widgetOpen = false;
        return false;
    }

    // A handle left over from a failed write (or the first of the two retry attempts) is closed first.
    // Once it is closed nothing is held any more, so a failed reopen below must not leave the flag and the
    // icon claiming an open widget.
    const bool wasOpen = m_widgetOpen;
    if (m_port->isOpen())
        m_port->close();
    m_handle = nullptr;
    m_widgetOpen = false;
    auto failed = [&] {
        if (wasOpen)
            showIcon(DmxStatusIcon::NoDmx);
        return false;
    };
    m_lastStatus = m_port->open(0);
    if (m_lastStatus != FtOk)
        return failed();
    m_lastStatus = m_port->reset();
    if (m_lastStatus != FtOk) {
        m_port->close();
        return failed();
    }

    // The interface takes these as given; their status codes are not checked.
    m_port->setDivisor(12); // 250 000 baud
    m_port->setDataCharacteristics(8, 2, 0);
    m_port->setFlowControl(0, 0, 0);
    m_port->clrRts();
    m_port->purge(FtPurgeTx);
    m_port->purge(FtPurgeRx);
    m_port->setTimeouts(100, 50);

    m_handle = m_port.get();
    showIcon(DmxStatusIcon::DmxOut);
    if (m_rdm)
        m_rdm->setHandle(m_handle);
    m_widgetOpen = true;
    qDebug().noquote() << QStringLiteral("FTD2xx OK");
    return true;
}

DmxTickResult DmxOutput::tick(const unsigned char *universe, bool cardPageShowing)
{
    DmxTickResult result;
    if (cardPageShowing) {
        // No frame at all while the card page shows: the scan owns the line.
        result.cardPage = true;
        if (m_hooks.cardScanStep)
            m_hooks.cardScanStep();
        if (m_widgetOpen && m_handle && --m_lineCheckCountdown <= 0) {
            m_lineCheckCountdown = kCardPageLineCheckTicks;
            m_lastStatus = m_handle->purge(FtPurgeRx);
            if (m_lastStatus != FtOk) {
                lineFailed();
                result.writeFailed = true;
            }
        }
    } else {
        m_dmxFrame[0] = '\0';
        if (universe)
            std::memcpy(m_dmxFrame.data() + 1, universe, kUniverseSize);
        else
            std::memset(m_dmxFrame.data() + 1, 0, kUniverseSize);

        // The serial card is one more card beside the line: it gets the universe whether or not a widget is open.
        if (serialLinkOpen()) {
            if (m_hooks.serialSendDmx)
                m_hooks.serialSendDmx(m_dmxFrame.mid(1));
            result.serialSent = true;
        }
        if (m_widgetOpen && m_handle) {
            m_handle->setBreakOn();
            m_handle->setBreakOff();
            int written = 0;
            m_lastStatus = m_handle->write(reinterpret_cast<const unsigned char *>(m_dmxFrame.constData()),
                                           kFrameSize, &written);
            if (m_lastStatus != FtOk) {
                lineFailed();
                result.writeFailed = true;
            } else {
                result.frameWritten = true;
            }
        }

        if (m_hooks.sendNetwork)
            m_hooks.sendNetwork(m_dmxFrame);
    }

    // The line is reopened on its schedule whether or not the serial card is on its link.
    if (!m_widgetOpen) {
        if (--m_openRetryCountdown <= 0) {
            m_openRetryCountdown = kRetryCountdown;
            result.openAttempted = true;
            openDmxWidget();
            if (openDmxWidget()) {
                result.switchTo50Ms = true;
                emit intervalChangeRequested(kOpenIntervalMs);
            }
            if (!m_widgetOpen && !serialLinkOpen() && m_hooks.openSerialLink)
                m_hooks.openSerialLink();
        }
    }
    // Without a widget, frames going out over the serial link show as such.
    if (!m_widgetOpen && serialLinkOpen() && !cardPageShowing)
        showIcon(DmxStatusIcon::SerialUsb);
    result.icon = m_icon;
    return result;
}
