#pragma once

// Runs the independent Python test-van peer from the tests and captures log lines, so that the
// protocol is checked against a second implementation of it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>

namespace vanpeer {

inline QString peerScript()
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/vanpeer.py");
}

// A peer run: started with a script, the test spins the event loop until it ends.
class Run
{
public:
    Run() { m_process.setProcessChannelMode(QProcess::SeparateChannels); }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    void start(quint16 port, const QJsonArray& steps, int timeoutS = 20)
    {
        m_process.start(QStringLiteral("python3"),
                        {peerScript(), QStringLiteral("run"), QStringLiteral("--port"),
                         QString::number(port), QStringLiteral("--timeout"),
                         QString::number(timeoutS), QStringLiteral("--script"),
                         QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact))});
    }

    // Spins the event loop (the server under test lives in it) until the peer has ended.
    bool finish(int boundMs = 30000)
    {
        const bool ended =
            QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, boundMs);
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
        return ended;
    }

    bool passed() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QByteArray errorText() const { return m_err + m_out; }

    // The frames the peer received, in order, on the given connection.
    QList<QJsonObject> received(const QString& conn = QStringLiteral("a")) const
    {
        QList<QJsonObject> frames;
        const QByteArray prefix = "recv " + conn.toLatin1() + ' ';
        for (const QByteArray& line : m_out.split('\n')) {
            if (line.startsWith(prefix))
                frames.append(QJsonDocument::fromJson(line.mid(prefix.size())).object());
        }
        return frames;
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// Runs the peer once in one of its coding modes and returns its output.
inline QByteArray runCoding(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{peerScript()} + args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000))
        return QByteArray();
    return process.readAllStandardOutput();
}

inline QByteArray encode(const QJsonObject& message)
{
    return runCoding({QStringLiteral("encode"),
                      QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))});
}

inline QList<QJsonObject> decode(const QByteArray& frames)
{
    QList<QJsonObject> result;
    for (const QByteArray& line : runCoding({QStringLiteral("decode")}, frames).split('\n')) {
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

// Step builders for the peer's script.
inline QJsonObject msg(int cmd, const QJsonValue& id, int type = 0,
                       const QJsonValue& data = QJsonValue())
{
    QJsonObject m{{"cmd", cmd}, {"id", id}, {"type", type}};
    if (!data.isUndefined() && !data.isNull())
        m.insert("data", data);
    return m;
}

inline QJsonObject send(const QJsonObject& message, const QString& conn = QStringLiteral("a"))
{
    return {{"send", message}, {"conn", conn}};
}

inline QJsonObject expect(const QJsonObject& message, const QString& conn = QStringLiteral("a"))
{
    return {{"expect", message}, {"conn", conn}};
}

// Sends a request and expects the response of the given type with the same command and id.
inline QJsonArray exchange(int cmd, int id, int responseType, const QJsonValue& data = QJsonValue(),
                           const QString& conn = QStringLiteral("a"))
{
    return {send(msg(cmd, id, 0, data), conn), expect(msg(cmd, id, responseType), conn)};
}

inline QJsonArray operator+(QJsonArray a, const QJsonArray& b)
{
    for (const QJsonValue& v : b)
        a.append(v);
    return a;
}

// Collects log lines while it lives and passes them on to the handler that was installed.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    bool contains(const QString& text) const
    {
        for (const QString& line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    QStringList lines() const { return m_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current) {
            s_current->m_lines.append(text);
            if (s_current->m_previous)
                s_current->m_previous(type, context, text);
        }
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    static inline LogCapture* s_current = nullptr;
};

} // namespace vanpeer
