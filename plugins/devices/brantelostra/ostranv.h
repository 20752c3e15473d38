#pragma once

// The six network variables between the program and the Ostra or Mivex source: fixed-length
// byte strings, one-byte fields unsigned, two-byte numbers unsigned and big-endian. Each class
// holds the bytes of one variable and reads or writes its fields; the packing of the program's
// values refuses any value that its field cannot hold instead of wrapping it into another one.

#include <QByteArray>
#include <QString>
#include <QTime>

#include <array>

template <int Size> class NvBytes
{
public:
    static constexpr int size = Size;

    NvBytes() = default;
    // The first Size bytes of data (missing ones 0).
    explicit NvBytes(const QByteArray& data)
    {
        for (int i = 0; i < Size && i < data.size(); ++i)
            m_bytes[size_t(i)] = quint8(data.at(i));
    }

    QByteArray toByteArray() const
    {
        return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), Size);
    }
    quint8 byte(int offset) const { return m_bytes[size_t(offset)]; }
    void setByte(int offset, quint8 value) { m_bytes[size_t(offset)] = value; }
    quint16 word(int offset) const
    {
        return quint16((m_bytes[size_t(offset)] << 8) | m_bytes[size_t(offset) + 1]);
    }
    void setWord(int offset, quint16 value)
    {
        m_bytes[size_t(offset)] = quint8(value >> 8);
        m_bytes[size_t(offset) + 1] = quint8(value & 0xFF);
    }
    bool operator==(const NvBytes& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const NvBytes& other) const { return m_bytes != other.m_bytes; }

private:
    std::array<quint8, Size> m_bytes{};
};

// Network state, options, version and variant of the source; sent cyclically.
class NVD_WATCH : public NvBytes<8>
{
public:
    static constexpr quint8 selectorHi = 0x12;
    static constexpr quint8 selectorLo = 0x01;
    using NvBytes::NvBytes;

    quint8 netst() const { return byte(0); }
    quint8 count() const { return byte(1); }
    quint8 sopt() const { return byte(2); }
    quint8 majorVersion() const { return byte(3); }
    quint8 minorVersion() const { return byte(4); }
    quint8 lver() const { return byte(5); }
    quint8 svar() const { return byte(6); }
};

// The program's answer to every watch record.
class NVD_ALIVE_X : public NvBytes<6>
{
public:
    static constexpr quint8 selectorHi = 0x16;
    static constexpr quint8 selectorLo = 0x02;
    using NvBytes::NvBytes;
    NVD_ALIVE_X() = default;
    NVD_ALIVE_X(quint8 count, quint8 major, quint8 minor)
    {
        setByte(0, count);
        setByte(2, major);
        setByte(3, minor);
    }

    quint8 count() const { return byte(0); }
    quint8 node() const { return byte(1); }
    quint8 majorVersion() const { return byte(2); }
    quint8 minorVersion() const { return byte(3); }
};

// One request of the program; the transaction number is given when it leaves the queue.
class NVD_PDM_TO_VLF : public NvBytes<8>
{
public:
    static constexpr quint8 selectorHi = 0x16;
    static constexpr quint8 selectorLo = 0x41;
    using NvBytes::NvBytes;
    NVD_PDM_TO_VLF() = default;
    // A request that sets only its code (and flags).
    NVD_PDM_TO_VLF(quint8 xrnum, quint8 xflags)
    {
        setByte(1, xrnum);
        setByte(2, xflags);
    }

    quint8 transaction() const { return byte(0); }
    void setTransaction(quint8 number) { setByte(0, number); }
    quint8 xrnum() const { return byte(1); }
    quint8 xflags() const { return byte(2); }
    quint8 mode() const { return byte(3); }
    quint8 pvolt() const { return byte(4); }
    quint8 ptime() const { return byte(5); }
    quint8 dvolt() const { return byte(6); }
    quint8 dsequ() const { return byte(7); }
};

// A reply of the source to a request, or an event.
class NVD_VLF_TO_PDM : public NvBytes<12>
{
public:
    static constexpr quint8 selectorHi = 0x16;
    static constexpr quint8 selectorLo = 0x42;
    using NvBytes::NvBytes;

    quint8 transaction() const { return byte(0); }
    quint8 xrnum() const { return byte(1); }
    quint8 event() const { return byte(2); }
    quint8 etype() const { return byte(3); }
    quint8 ecode() const { return byte(4); }
    quint8 evdet() const { return byte(5); }
    quint8 usmsg() const { return byte(6); }
    quint8 state() const { return byte(7); }
    quint8 serv() const { return byte(8); }
    quint8 kvlim() const { return byte(9); }
    quint16 rtime() const { return word(10); }
};

// Voltage (units of 10 V) and current (µA) setpoint.
class NVD_SDATA : public NvBytes<4>
{
public:
    static constexpr quint8 selectorHi = 0x16;
    static constexpr quint8 selectorLo = 0x43;
    using NvBytes::NvBytes;
    NVD_SDATA() = default;
    NVD_SDATA(quint16 hvSetval, quint16 cuSetval)
    {
        setWord(0, hvSetval);
        setWord(2, cuSetval);
    }

    quint16 hv_setval() const { return word(0); }
    quint16 cu_setval() const { return word(2); }
};

// Measured values of the source.
class NVD_MDATA : public NvBytes<18>
{
public:
    static constexpr quint8 selectorHi = 0x16;
    static constexpr quint8 selectorLo = 0x44;
    using NvBytes::NvBytes;

    quint16 hv_refval() const { return word(0); }
    quint16 hv_actval() const { return word(2); }
    quint16 cu_actval() const { return word(4); }
    quint16 hv_endval() const { return word(6); }
    quint16 cu_endval() const { return word(8); }
    quint16 hv_memval() const { return word(10); }
    quint16 cu_memval() const { return word(12); }
    // The two sign bytes, the first in the low byte.
    quint16 pflags() const { return quint16(byte(14) | (byte(15) << 8)); }
    quint8 fcount() const { return byte(16); }
    quint8 fflags() const { return byte(17); }

    // In volts and amperes, with their signs. An end value of 0 reads as 1e-9, never 0.
    double actualVoltage() const;
    double actualCurrent() const;
    double endVoltage() const;
    double endCurrent() const;
    bool isCyclic() const;
};

namespace OstraNv {

// The protocol version the program announces to a source, from the version table.
struct AnnouncedVersion
{
    bool supported = false;
    quint8 major = 0;
    quint8 minor = 0;
};
AnnouncedVersion announcedVersion(int sourceMajor, int sourceMinor);

// The prepare request: device mode of the operation mode, test voltage in kV, test time in
// minutes, discharge voltage in kV and discharge sequence, each truncated toward zero. False,
// with the refused field and value in why, when an input is negative or not finite or a field
// would exceed 255; an invalid time is 0 minutes.
bool packPrepare(int operationMode, double voltage, const QTime& time, double dischargeVoltage,
                 double dischargeSequence, NVD_PDM_TO_VLF& request, QString* why);

// The setpoint in units of 10 V and µA, rounded with halves up. False, with the refused field
// and value in why, when an input is negative or not finite or a field would exceed 65535.
bool packSetpoint(double voltage, double current, NVD_SDATA& setpoint, QString* why);

} // namespace OstraNv
