#pragma once

// Starts the PD device peer for one test and reads back what it received.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// A damped sine as the peer's 32-bit test-voltage words at 100 kHz (full scale 2^31), a record
// whose frequency the test-voltage model can find.
inline QJsonArray dampedSineWords(double frequency, int samples)
{
    QJsonArray words;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 1e5;
        const double value = std::exp(-3.0 * t) * std::sin(2.0 * M_PI * frequency * t);
        words.append(qint64(std::lround(value * 1073741824.0 / 256.0)) * 256);
    }
    return words;
}

// The identification of a device with protocol, firmware and software the program accepts.
inline QJsonObject supportedIdentity()
{
    return QJsonObject{
        {"protocol", 2}, {"firmware", 23}, {"software", 11}, {"hardware", 4}, {"device_type", 0}};
}

struct PeerFrame
{
    int command;
    QByteArray payload;
    // Why the peer refused the frame's layout; empty when it matched.
    QString refused;
};

class DevicePeer
{
public:
    explicit DevicePeer(const QJsonObject& scenario = {}, double lifetimeSeconds = 60)
        : m_scenario(scenario)
        , m_lifetime(lifetimeSeconds)
    {}

    ~DevicePeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty() || !m_dir.isValid())
            return false;
        const QString scenarioPath = m_dir.filePath(QStringLiteral("scenario.json"));
        QFile scenario(scenarioPath);
        if (!scenario.open(QIODevice::WriteOnly))
            return false;
        scenario.write(QJsonDocument(m_scenario).toJson());
        scenario.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            python,
            {QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane2/corvane2_peer.py"),
             QStringLiteral("--lifetime"), QString::number(m_lifetime), QStringLiteral("--record"),
             recordPath(), QStringLiteral("--scenario"), scenarioPath});
        if (!m_process.waitForStarted(10000))
            return false;
        for (int i = 0; i < 100 && !m_process.canReadLine(); ++i)
            m_process.waitForReadyRead(100);
        bool ok = false;
        m_port = quint16(m_process.readLine().trimmed().toUInt(&ok));
        return ok && m_port != 0;
    }

    // Holds the answers to a command until release: the peer records such frames as they arrive
    // but answers none of them. True once the peer has taken the order.
    bool hold(int command) { return control(QStringLiteral("hold ") + hex(command)); }
    // Answers the held frames of the command in arrival order, and later ones at once.
    bool release(int command) { return control(QStringLiteral("release ") + hex(command)); }
    bool releaseAll() { return control(QStringLiteral("release all")); }

    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString recordPath() const { return m_dir.filePath(QStringLiteral("record.jsonl")); }

    // Every frame the peer received so far, in order.
    QList<PeerFrame> frames() const
    {
        QList<PeerFrame> result;
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            if (!line.isEmpty())
                result.append({line.value(QStringLiteral("cmd")).toInt(),
                               QByteArray::fromHex(
                                   line.value(QStringLiteral("payload")).toString().toLatin1()),
                               line.value(QStringLiteral("refused")).toString()});
        }
        return result;
    }

    // "0f24:00 length 5, not 8" for each frame whose layout the peer refused.
    QStringList refusals() const
    {
        QStringList result;
        for (const PeerFrame& frame : frames()) {
            if (!frame.refused.isEmpty())
                result.append(hex(frame.command) + QLatin1Char(':') +
                              QString::fromLatin1(frame.payload.left(1).toHex()) +
                              QLatin1Char(' ') + frame.refused);
        }
        return result;
    }

    // "0f24:00" for each frame, for readable comparisons.
    QStringList commands(int from = 0) const
    {
        QStringList result;
        const QList<PeerFrame> all = frames();
        for (int i = from; i < all.size(); ++i) {
            QString text = QString::number(all[i].command, 16).rightJustified(4, '0');
            if (!all[i].payload.isEmpty())
                text += QLatin1Char(':') + QString::fromLatin1(all[i].payload.left(1).toHex());
            result.append(text);
        }
        return result;
    }

private:
    static QString hex(int command)
    {
        return QString::number(command, 16).rightJustified(4, QLatin1Char('0'));
    }

    // Sends one control line and waits, bounded, for the peer's "ok" for it.
    bool control(const QString& line)
    {
        if (m_process.state() != QProcess::Running)
            return false;
        m_process.write((line + QLatin1Char('\n')).toLatin1());
        const QByteArray expected = "ok " + line.toLatin1();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == expected)
                    return true;
            }
            m_process.waitForReadyRead(100);
        }
        return false;
    }

    QJsonObject m_scenario;
    double m_lifetime;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
