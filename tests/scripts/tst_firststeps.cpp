// The README's first steps, run as written: the device peer command enters the peer in the
// device list the program reads, and the program makes it a PD device that connects to it.

#include "guitestenvironment.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/devicesemantic.h"
#include "devices/manageddevice.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int BoundMs = 30000;
const QString PeerName = QStringLiteral("PD device peer");

// The shell commands of the README's "First steps" section, one per line of its code blocks.
QStringList firstStepCommands()
{
    QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const int begin = text.indexOf(QStringLiteral("\n## First steps\n"));
    const int end = text.indexOf(QStringLiteral("\n## "), begin + 1);
    if (begin < 0)
        return {};
    const QString section = text.mid(begin, end < 0 ? -1 : end - begin);
    static const QRegularExpression block(QStringLiteral("```sh\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList commands;
    auto it = block.globalMatch(section);
    while (it.hasNext()) {
        for (const QString& line : it.next().captured(1).split(QLatin1Char('\n'))) {
            const QString command = line.section(QLatin1Char('#'), 0, 0).trimmed();
            if (!command.isEmpty())
                commands.append(command);
        }
    }
    return commands;
}

} // namespace

class TestFirstSteps : public QObject
{
    Q_OBJECT
private slots:
    void devicePeerConnectsAsPdDevice();
    void cleanupTestCase();

private:
    QProcess m_devicePeer;
};

void TestFirstSteps::devicePeerConnectsAsPdDevice()
{
    GuiTest::Environment* environment = GuiTest::Environment::current();
    const QStringList commands = firstStepCommands();
    QVERIFY2(!commands.isEmpty(), "the README has no first steps");
    bool programStarted = false;
    for (const QString& command : commands) {
        QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString program = words.takeFirst();
        if (program == QLatin1String("scripts/device-peer.py")) {
            // As written, pointed at this test's data folder and ended with the test.
            m_devicePeer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_devicePeer.start(QStringLiteral(CORVANE_SOURCE_DIR "/") + program,
                               words + QStringList{QStringLiteral("--data-dir"),
                                                   environment->dataFolder(),
                                                   QStringLiteral("--lifetime"),
                                                   QStringLiteral("120")});
            QVERIFY2(m_devicePeer.waitForStarted(BoundMs), qPrintable(m_devicePeer.errorString()));
            QString said;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    said += QString::fromUtf8(m_devicePeer.readAllStandardOutput());
                    return said.contains(QLatin1Char('\n')) ||
                           m_devicePeer.state() == QProcess::NotRunning;
                },
                BoundMs));
            const QString deviceList = environment->dataFolder() + QStringLiteral("/devices.cfg");
            QVERIFY2(said.contains(QStringLiteral("listening on 127.0.0.1:")) &&
                         said.contains(deviceList),
                     qPrintable(said));
        } else if (program == QLatin1String("./run.sh")) {
            // The program on this test's folders, with the plugins run.sh builds.
            QVERIFY2(words.isEmpty(), qPrintable(command));
            QVERIFY(environment->start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                                        GuiTest::programPluginFile(QStringLiteral("hvmock"))}));
            programStarted = true;
        } else {
            QFAIL(qPrintable(QStringLiteral("no test runs the README command: ") + command));
        }
    }
    QVERIFY2(programStarted, "the first steps never start the program");

    DeviceManager* devices = CoreContext::instance()->deviceManager();
    ManagedDevice* peer = nullptr;
    for (const ManagedDeviceUuid& uuid : devices->managedDeviceUuids()) {
        if (ManagedDevice* device = devices->managedDevice(uuid); device->name() == PeerName)
            peer = device;
    }
    QVERIFY2(peer, "the device list holds no PD device peer");
    QCOMPARE(peer->deviceSemantic(), int(DeviceSemanticPdDevice));

    // What a task does when it starts measuring.
    peer->open();
    const QString connected = PeerName + QStringLiteral(" : Connected.");
    QTRY_VERIFY_WITH_TIMEOUT(
        !environment->recorder()->texts(QxtLogger::InfoLevel).filter(connected).isEmpty(),
        BoundMs);
    peer->close();
}

void TestFirstSteps::cleanupTestCase()
{
    if (m_devicePeer.state() != QProcess::NotRunning) {
        m_devicePeer.terminate();
        if (!m_devicePeer.waitForFinished(BoundMs))
            m_devicePeer.kill();
    }
}

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    int result = 0;
    {
        TestFirstSteps test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (environment.isStarted() && !environment.stop())
        return 1;
    return result;
}

#include "tst_firststeps.moc"
