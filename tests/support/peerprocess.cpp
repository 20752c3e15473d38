/*
 * Runs a Python peer as a child process and talks to it through its pipes. start() must succeed
 * first: it passes the scenario as a file, then takes the first output line as the port. After
 * that control() writes to the peer's input and looks for the answer among the lines that follow.
 * Both get their lines from readOutput(), which runs only when a method here calls it, while
 * records() reads the peer's file afresh each time.
 */
#include "peerprocess.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

PeerProcess::PeerProcess(const QString& script, const QJsonObject& scenario, double lifetimeSeconds,
                         const QStringList& arguments)
    : m_script(script)
    , m_scenario(scenario)
    , m_lifetime(lifetimeSeconds)
    , m_arguments(arguments)
{}

PeerProcess::~PeerProcess()
{
    // A peer that ended on an error says why; the test that started it may not have looked.
    if (m_process.state() == QProcess::NotRunning && m_process.error() != QProcess::FailedToStart &&
        (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0))
        qWarning().noquote() << "peer" << m_script << "failed:" << output();
    // The peer has to end before m_dir removes the folder that holds its record file.
    stop();
}

bool PeerProcess::start()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty() || !m_dir.isValid())
        return false;
    QStringList arguments{m_script, QStringLiteral("--lifetime"), QString::number(m_lifetime),
                          QStringLiteral("--record"), recordPath()};
    if (!m_scenario.isEmpty()) {
        const QString scenarioPath = m_dir.filePath(QStringLiteral("scenario.json"));
        QFile scenario(scenarioPath);
        if (!scenario.open(QIODevice::WriteOnly) ||
            scenario.write(QJsonDocument(m_scenario).toJson()) < 0)
            return false;
        // Closing flushes the buffer, so the peer started below finds the whole scenario on disk.
        scenario.close();
        arguments << QStringLiteral("--scenario") << scenarioPath;
    }
    arguments << m_arguments;
    // Keeps error text out of m_lines, where it could pass for the port or an answer.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(python, arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Waits in short slices, so a peer that dies early ends the loop long before the 10 s are up.
    while (m_lines.isEmpty() && clock.elapsed() < 10000 && isRunning()) {
        m_process.waitForReadyRead(100);
        readOutput();
    }
    readOutput();
    if (m_lines.isEmpty()) {
        qWarning() << "peer" << m_script << "named no port:" << output();
        return false;
    }
    bool ok = false;
    // Text that is no number leaves ok false. Taking the line out leaves only later output for
    // control().
    m_port = quint16(m_lines.takeFirst().trimmed().toUInt(&ok));
    return ok && m_port != 0;
}

void PeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QList<QJsonObject> PeerProcess::records() const
{
    QList<QJsonObject> result;
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    while (!file.atEnd()) {
        // A line that does not parse, such as one still being written, gives an empty object and
        // is skipped; so is a plain {}.
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

bool PeerProcess::control(const QString& line, int boundMs)
{
    if (!isRunning())
        return false;
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    const QByteArray expected = "ok " + line.toUtf8();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < boundMs) {
        readOutput();
        // For "drop" the awaited line is "ok drop". Other lines met on the way are discarded here
        // but stay in output().
        while (!m_lines.isEmpty()) {
            if (m_lines.takeFirst().trimmed() == expected)
                return true;
        }
        if (!isRunning())
            return false;
        m_process.waitForReadyRead(50);
    }
    return false;
}

QByteArray PeerProcess::output()
{
    readOutput();
    return m_output;
}

void PeerProcess::readOutput()
{
    const QByteArray error = m_process.readAllStandardError();
    m_output += error;
    const QByteArray out = m_process.readAllStandardOutput();
    m_output += out;
    // A read can end in mid-line: "ok dr" waits here until "op\n" arrives, then "ok drop" goes to
    // m_lines.
    m_pendingLines += out;
    int end;
    while ((end = m_pendingLines.indexOf('\n')) >= 0) {
        m_lines.append(m_pendingLines.left(end));
        m_pendingLines.remove(0, end + 1);
    }
}
