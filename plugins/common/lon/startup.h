#pragma once

// The start-up of a LON network, from the moment the link to the interface has connected to a
// network configured for NV traffic: the interface and the host node, node detection and
// addresses, the devices' tables read, NV definitions from device tables, nominal tables
// calculated or loaded, compared, devices reconfigured (at most three passes) and the host's
// address table written into the interface. Five modes select the steps. Every step's outcome
// goes to the log stream; progress reaches a receiver as posted events of type 1000, which
// carry nothing: the receiver reads done(), getLonState() and getLonResult().

#include "common/lon/clm.h"
#include "common/lon/cprocess.h"

#include <QList>
#include <QMap>
#include <QString>

class CNm;
class QTextStream;

// One NV of a device table: direction in bit 0 and priority in bit 1 of the flags, the service
// type in bits 4-3; the index is not used (rows are taken in order).
struct NvPreset
{
    quint16 index;
    quint8 length;
    quint8 flags;
    quint16 selectorHi;
    quint16 selectorLo;
};

// One known device version with its NVs.
struct DEVICE
{
    quint8 subnet;
    quint8 node;
    quint16 version;
    const NvPreset* nvs;
    quint8 nvCount;
};

// One allowed composition of a network.
struct VALID_SYSTEM
{
    quint8 subnet;
    const quint8* required;
    quint8 requiredCount;
    const quint8* optional;
    quint8 optionalCount;
};

struct HostNvIndexPreset
{
    quint16 nvIndex;
    quint8 addrIndex;
    quint8 unused;
};

struct HostAddrPreset
{
    quint8 unused;
    quint8 type;
    quint8 member_or_node;
    quint8 domain;
    quint8 retry;
    quint8 rpt_timer;
    quint8 tx_timer;
    quint8 rcv_timer;
    quint8 group_or_subnet;
};

// The host's tables for one partner device.
struct HOST_PRESET
{
    quint8 node;
    quint16 version;
    const HostNvIndexPreset* nvIndexes;
    quint8 nvIndexCount;
    const HostAddrPreset* addrs;
    quint8 addrCount;
};

static_assert(sizeof(NvPreset) == 8, "an NV preset row is 8 bytes");
static_assert(sizeof(HostNvIndexPreset) == 4, "a host NV index preset is 4 bytes");
static_assert(sizeof(HostAddrPreset) == 9, "a host address preset is 9 bytes");

struct SubnetId
{
    QString name; // prefix of the program ID
    quint8 node;
    quint8 subnet;
};

// The tables of the damped-AC controller's network (network type 8, host node 18, controller
// node 17).
namespace DampedAcTables {
constexpr quint8 networkType = 8;
constexpr quint8 hostNode = 18;
constexpr quint8 controllerNode = 17;
extern const NvPreset hostNvs[5];
extern const NvPreset controllerNvs[5];
extern const DEVICE devices[3];
extern const VALID_SYSTEM validSystems[1];
extern const SubnetId subnetId;
} // namespace DampedAcTables

class Startup : public CProcess
{
    Q_OBJECT

public:
    enum Mode : qint32
    {
        StartupHostPreset = 0,
        StartupNormal = 1,
        StartupFull = 2,
        StartupLoadFromFile = 3,
        StartupStoreToFile = 4,
    };
    static constexpr int progressEventType = 1000;
    static constexpr int passes = 3;

    Startup(QObject* receiver, CNm* nm, CLm* lm, QTextStream* log);
    ~Startup() override;

    void setDevices(const DEVICE* rows, quint32 count);
    void setValidSystems(const VALID_SYSTEM* rows, quint32 count);
    void setHostPreset(const HOST_PRESET* rows, quint32 count);
    void addSubnetIds(const QString& name, quint8 node, quint8 subnet);

    void startupHostPreset(quint16 subnet, quint16 node);
    void startupNormal(quint16 subnet, quint16 node);
    void startupFull(quint16 subnet, quint16 node);
    void startupLoadFromFile(const QString& fileName);
    void startupStoreToFile(const QString& fileName);

    void run() override;
    bool done() const { return m_done.load(); }
    LmMode getLonState() const { return m_lonState.load(); }
    LonResult getLonResult() const;
    quint8 getNetworkType() const { return networkType; }
    QString getDriverNameVersion() const { return m_driverNameVersion; }

    // The sequence's rules, open to tests.
    void getSubnetNodeID(const QString& idText, quint8& subnet, quint8& node) const;
    void getVersion(const QString& idText, quint16& version, quint8& variant);
    LonResult checkValidSystem(quint8 subnet, const QMap<quint8, quint8>& nodes);
    QMap<quint8, quint8> detectDeviceTypes(quint8 subnet) const;
    const DEVICE* deviceDescription(quint8 node, quint16 version, quint8 subnet) const;

protected:
    void wakeForStop() override;

private:
    LonResult startup();
    LonResult setHostNvs(quint8 type);
    LonResult setNodeNvs(quint8 type, quint8 node);
    LonResult presetHostNvAddrTables();
    void progress(LmMode state);
    void post();
    void writeImage(const QString& fileName, bool nominal);

    void printDetectedNodes();
    void printAssignedSubnetNodeAdr();
    void printExternalNodes();
    void printNvCnfg(bool nominal, bool withHost);
    void printAddrCnfg(bool nominal, bool withHost);
    void prn(const QString& text);
    void dumpHead(int ruler, const QString& title, const QString& header);
    void dumpEnd(int ruler);

    QObject* m_receiver;
    CNm* m_nm;
    CLm* m_lm;
    QTextStream* m_log;
    std::atomic<bool> m_done{false};
    std::atomic<LmMode> m_lonState{LmIdle};
    mutable QMutex m_resultMutex;
    LonResult lonResult;
    Mode m_mode = StartupNormal;
    quint8 networkType = 0;
    quint8 hostNode = 0;
    QString imageFile;
    QString m_driverNameVersion;
    const DEVICE* m_devices = nullptr;
    quint32 m_deviceCount = 0;
    const VALID_SYSTEM* m_validSystems = nullptr;
    quint32 m_validSystemCount = 0;
    const HOST_PRESET* m_hostPresets = nullptr;
    quint32 m_hostPresetCount = 0;
    QList<SubnetId> subnetIds;
};
