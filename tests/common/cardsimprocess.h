// glintrow-cardsim run as a separate program by a test, as an operator would run it: started with its arguments,
// its output read until a line the test waits for, and stopped when the object goes. Every wait is bounded.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

class CardSimProcess
{
public:
    static constexpr int kTimeoutMs = 15000;

    ~CardSimProcess()
    {
        m_process.closeWriteChannel();
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool start(const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(GLINTROW_BIN_DIR "/glintrow-cardsim"));
        m_process.setArguments(arguments);
        m_process.start();
        return m_process.waitForStarted(kTimeoutMs);
    }

    // Reads the program's output until `pattern` matches what it printed so far; its first capture, or an empty
    // text when the program ended or said nothing of the kind in time (output() then shows what it said).
    QString waitFor(const QString &pattern)
    {
        const QRegularExpression expression(pattern);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QRegularExpressionMatch m = expression.match(QString::fromUtf8(m_output));
            if (m.hasMatch())
                return m.captured(1).isEmpty() ? m.captured(0) : m.captured(1);
            if (clock.elapsed() > kTimeoutMs || m_process.state() != QProcess::Running)
                return QString();
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
        }
    }

    // One line for its --control input.
    void command(const QByteArray &line) { m_process.write(line + '\n'); }
    const QByteArray &output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};
