#pragma once

// Starts a peer program of tests/peers for one test: a Python script that listens on
// 127.0.0.1 on a port it chooses and prints as its first line, records what it receives in a
// file the test names, takes control lines on its standard input (each acknowledged with
// "ok <line>") and ends by itself after its lifetime. The peer is ended by its process id when
// the object goes; the lifetime only bounds a peer whose test died, so it is longer than any one
// test function takes on a busy machine.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PeerProcess
{
public:
    static constexpr double DefaultLifetime = 300.0;

    // The script is a path below the source tree's tests/peers; the scenario, when not empty,
    // is handed to the peer as a file with --scenario.
    explicit PeerProcess(const QString& script, const QJsonObject& scenario = {},
                         double lifetimeSeconds = DefaultLifetime, const QStringList& arguments = {});
    ~PeerProcess();

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the peer and reads its port, within 10 s.
    bool start();
    // Ends the peer now.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString recordPath() const { return m_dir.filePath(QStringLiteral("record.jsonl")); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Every line of the record file that is a JSON object, in order.
    QList<QJsonObject> records() const;
    // Sends a control line and waits, bounded, for the peer's "ok <line>".
    bool control(const QString& line, int boundMs = 10000);
    // What the peer wrote on its standard output and error so far, control answers included.
    QByteArray output();

private:
    void readOutput();

    QString m_script;
    QJsonObject m_scenario;
    double m_lifetime;
    QStringList m_arguments;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_pendingLines;
    QList<QByteArray> m_lines;
    quint16 m_port = 0;
};
