// Shared by the fuzz targets: the input as a QByteArray, and Qt's debug and warning lines kept off the terminal
// (the parsers log what they reject; printing millions of such lines would only slow the search down).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdio>
#include <cstdint>

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

inline void quietQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

// Every target stops with an abort when a property it checks does not hold: libFuzzer then keeps the input.
#define FUZZ_CHECK(condition)                                                                                  \
    do {                                                                                                       \
        if (!(condition))                                                                                      \
            qFatal("check failed: %s (%s:%d)", #condition, __FILE__, __LINE__);                                \
    } while (false)
