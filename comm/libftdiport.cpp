/*
 * Drives an FTDI chip through libftdi1 while keeping the D2XX-like contract of FtdiPort. One
 * library context lives as long as the object, and open() and close() attach it to a device and
 * release it. Operations on the device first test m_open and then pass the library's result
 * through check(), which logs failures and maps them to a status. The line format and the break
 * state are kept in members, because libftdi sets them together in a single call.
 */
#include "libftdiport.h"

#include <QDebug>
#include <QElapsedTimer>

#include <ftdi.h>

#include <chrono>
#include <thread>

// ftdi_new() can return null. deviceCount() and open() test for that, and as only open() sets
// m_open, the I/O methods need no test of their own.
LibFtdiPort::LibFtdiPort(QObject *parent) : FtdiPort(parent), m_ctx(ftdi_new()) {}

LibFtdiPort::~LibFtdiPort()
{
    // The USB handle belongs to the context, so it is closed before the context is freed.
    close();
    if (m_ctx)
        ftdi_free(m_ctx);
}

QString LibFtdiPort::description() const
{
    return QStringLiteral("libftdi1 device 0");
}

// Every driver call is checked the same way: the device and the driver's own error text go to the warning
// stream, and the caller gets a D2XX-like status.
int LibFtdiPort::check(int result, const char *call)
{
    // libftdi reports errors as negative values; zero and positive results, such as byte counts,
    // are success.
    if (result >= 0)
        return FtOk;
    qWarning().noquote() << QStringLiteral("%1: %2 failed (%3): %4")
                                .arg(description(), QString::fromLatin1(call))
                                .arg(result)
                                .arg(QString::fromLocal8Bit(ftdi_get_error_string(m_ctx)));
    return FtIoError;
}

int LibFtdiPort::deviceCount(unsigned *count)
{
    if (!count || !m_ctx)
        return FtInvalidHandle;
    *count = 0;
    ftdi_device_list *list = nullptr;
    // Vendor and product 0: the default FTDI ids.
    const int found = ftdi_usb_find_all(m_ctx, &list, 0, 0);
    // Freed before the result is looked at, so the error path does not leak the list.
    if (list)
        ftdi_list_free(&list);
    if (found < 0)
        return check(found, "ftdi_usb_find_all");
    *count = unsigned(found);
    return FtOk;
}

int LibFtdiPort::open(int index)
{
    if (!m_ctx)
        return FtInvalidHandle;
    if (m_open)
        close();
    ftdi_device_list *list = nullptr;
    const int found = ftdi_usb_find_all(m_ctx, &list, 0, 0);
    // Also catches a negative result and an empty bus: with index 0, found must be at least 1.
    if (found <= index || index < 0) {
        if (list)
            ftdi_list_free(&list);
        return found < 0 ? check(found, "ftdi_usb_find_all") : FtDeviceNotFound;
    }
    ftdi_device_list *entry = list;
    for (int i = 0; i < index && entry; ++i)
        entry = entry->next;
    const int result = entry ? ftdi_usb_open_dev(m_ctx, entry->dev) : -1;
    // The list holds references to the USB devices, so it is released only after the open call has
    // used entry->dev. The opened handle keeps its own reference.
    ftdi_list_free(&list);
    if (check(result, "ftdi_usb_open_dev") != FtOk)
        return FtDeviceNotOpened;
    m_open = true;
    // A break left on by the previous connection must not be sent again with the next line
    // properties.
    m_break = false;
    return FtOk;
}

int LibFtdiPort::close()
{
    if (m_open && m_ctx)
        ftdi_usb_close(m_ctx);
    m_open = false;
    return FtOk;
}

int LibFtdiPort::reset()
{
    if (!m_open)
        return FtInvalidHandle;
    return check(ftdi_usb_reset(m_ctx), "ftdi_usb_reset");
}

int LibFtdiPort::setDivisor(int divisor)
{
    if (!m_open)
        return FtInvalidHandle;
    // Keeps zero out of the division below.
    if (divisor <= 0)
        return FtOtherError;
    // D2XX divisors are relative to the chip's 3 MHz base clock: 12 gives 250 000 baud.
    return check(ftdi_set_baudrate(m_ctx, 3000000 / divisor), "ftdi_set_baudrate");
}

// Sends format and break together, from the members. Any word length other than 7 counts as 8
// bits, any stop bit value other than 2 as one stop bit, and an unknown parity as none.
int LibFtdiPort::applyLineProperties()
{
    const ftdi_bits_type bits = m_wordLength == 7 ? BITS_7 : BITS_8;
    const ftdi_stopbits_type stop = m_stopBits == 2 ? STOP_BIT_2 : STOP_BIT_1;
    ftdi_parity_type parity = NONE;
    switch (m_parity) {
    case 1: parity = ODD; break;
    case 2: parity = EVEN; break;
    case 3: parity = MARK; break;
    case 4: parity = SPACE; break;
    default: break;
    }
    return check(ftdi_set_line_property2(m_ctx, bits, stop, parity, m_break ? BREAK_ON : BREAK_OFF),
                 "ftdi_set_line_property2");
}

int LibFtdiPort::setDataCharacteristics(int wordLength, int stopBits, int parity)
{
    if (!m_open)
        return FtInvalidHandle;
    // Remembered as well as sent: each later setBreakOn() or setBreakOff() sends the whole format
    // again and would otherwise change it.
    m_wordLength = wordLength;
    m_stopBits = stopBits;
    m_parity = parity;
    return applyLineProperties();
}

int LibFtdiPort::setFlowControl(int flowControl, int, int)
{
    if (!m_open)
        return FtInvalidHandle;
    // Only "none" is used by the program.
    if (flowControl != 0)
        return FtOtherError;
    return check(ftdi_setflowctrl(m_ctx, SIO_DISABLE_FLOW_CTRL), "ftdi_setflowctrl");
}

int LibFtdiPort::clrRts()
{
    if (!m_open)
        return FtInvalidHandle;
    return check(ftdi_setrts(m_ctx, 0), "ftdi_setrts");
}

int LibFtdiPort::purge(int mask)
{
    if (!m_open)
        return FtInvalidHandle;
    int status = FtOk;
    if (mask & FtPurgeRx)
        status = check(ftdi_tciflush(m_ctx), "ftdi_tciflush");
    // Skipped when the receive flush failed, so the first error is the one returned. A mask with
    // neither bit set does nothing and gives FtOk.
    if ((mask & FtPurgeTx) && status == FtOk)
        status = check(ftdi_tcoflush(m_ctx), "ftdi_tcoflush");
    return status;
}

int LibFtdiPort::setTimeouts(int readTimeoutMs, int writeTimeoutMs)
{
    if (!m_open)
        return FtInvalidHandle;
    // A read timeout of 0 makes read() poll once. The USB timeouts are held at 1 ms or more, since
    // libusb takes 0 as "wait without limit".
    m_readTimeoutMs = readTimeoutMs < 0 ? 0 : readTimeoutMs;
    m_ctx->usb_read_timeout = m_readTimeoutMs > 0 ? m_readTimeoutMs : 1;
    m_ctx->usb_write_timeout = writeTimeoutMs > 0 ? writeTimeoutMs : 1;
    return FtOk;
}

int LibFtdiPort::setBreakOn()
{
    if (!m_open)
        return FtInvalidHandle;
    m_break = true;
    return applyLineProperties();
}

int LibFtdiPort::setBreakOff()
{
    if (!m_open)
        return FtInvalidHandle;
    m_break = false;
    return applyLineProperties();
}

int LibFtdiPort::write(const unsigned char *data, int length, int *written)
{
    if (written)
        *written = 0;
    if (!m_open)
        return FtInvalidHandle;
    if (!data || length < 0)
        return FtInvalidHandle;
    const int result = ftdi_write_data(m_ctx, data, length);
    if (result < 0)
        return check(result, "ftdi_write_data");
    if (written)
        *written = result;
    // A short write is an error too, although `written` then tells how many bytes were taken.
    return result == length ? FtOk : FtIoError;
}

int LibFtdiPort::read(unsigned char *data, int length, int *received)
{
    if (received)
        *received = 0;
    if (!m_open)
        return FtInvalidHandle;
    if (!data || length < 0)
        return FtInvalidHandle;
    // ftdi_read_data returns what the chip has at once; keep polling until the count or the timeout.
    int got = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    // Each pass appends behind what has arrived: with length 10 and 4 bytes received, the next
    // call asks for 6 at data + 4. A length of 0 skips the loop and returns FtOk.
    while (got < length) {
        const int result = ftdi_read_data(m_ctx, data + got, length - got);
        if (result < 0) {
            if (received)
                *received = got;
            return check(result, "ftdi_read_data");
        }
        got += result;
        // The timeout is tested after the poll, so at least one attempt is made even with a
        // timeout of 0.
        if (got >= length || elapsed.elapsed() >= m_readTimeoutMs)
            break;
        // Sleeps only when nothing came in, which avoids a busy loop without delaying data that is
        // already flowing.
        if (result == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (received)
        *received = got;
    return FtOk;
}
