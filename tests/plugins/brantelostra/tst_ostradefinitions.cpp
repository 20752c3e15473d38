// The Ostra protocol's vocabulary: the source variants with their ranges and modes, the device
// mode of an operation mode, the restart firmware, the code names and operator texts with their
// translation, the flag texts, the error classes and the one-line texts of the six variables.

#include "ostranv.h"
#include "protocoldefinitions.h"

#include <QTranslator>
#include <QtTest>

namespace {

// Answers every lookup with what was asked, so a test sees the context and the disambiguation
// a text is translated with, and that plain texts are never looked up.
class EchoTranslator : public QTranslator
{
public:
    // A QTranslator that has loaded no file counts as empty, and installTranslator() reports such
    // a translator as not installed. This one has no file but must answer lookups, so it says it
    // is filled.
    bool isEmpty() const override { return false; }
    // The unnamed last argument is the plural count, which leaves no trace in the answer.
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int) const override
    {
        // A lookup without disambiguation arrives as a null pointer and is shown as "-", so the
        // tests can tell it from one with a comment. All three places are filled by one arg()
        // call, so a "%1" inside a source text would not be filled in turn.
        return QStringLiteral("<%1|%2|%3>")
            .arg(QLatin1String(context), QString::fromUtf8(source),
                 QLatin1String(disambiguation ? disambiguation : "-"));
    }
};

// Turns the modes into plain numbers, keeping their order, so they compare with the QList<int>
// column of the data rows.
QList<int> ints(const QList<OperationMode>& modes)
{
    QList<int> result;
    for (OperationMode mode : modes)
        result << int(mode);
    return result;
}

} // namespace

class OstraDefinitionsTest : public QObject
{
    Q_OBJECT

private slots:
    void variants_data();
    void variants();
    void operationModes_data();
    void operationModes();
    void deviceModesAndRestart();
    void namesOfCodes();
    void operatorTextsAndTheirTranslation();
    void flagTexts();
    void errorClasses();
    void variableTexts();
};

// Each row gives the variant byte and the major version, then the index they must lead to and the
// limits that index must lead to. Voltages are in volts, currents in amperes.
void OstraDefinitionsTest::variants_data()
{
    QTest::addColumn<int>("svar");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("minVoltage");
    QTest::addColumn<double>("maxVoltage");
    QTest::addColumn<double>("maxCurrent");
    // 0x05 sets 0x01 (v_28kv) and 0x04 (v_60kv), and the lower voltage decides: the limit is
    // 28000, not 60000. With major version 3 the same byte moves from index 1 to index 5, whose
    // upper limit is 30000.
    QTest::newRow("28 and 60 kV, version 2") << 0x05 << 2 << 1 << 3000.0 << 28000.0 << 0.012;
    QTest::newRow("28 and 60 kV, version 3") << 0x05 << 3 << 5 << 3000.0 << 30000.0 << 0.012;
    QTest::newRow("40 kV") << 0x02 << 2 << 2 << 3000.0 << 40000.0 << 0.007;
    // 0x0C is 0x04 and 0x08 together. Again the lower voltage wins, so the limit stays at 60000
    // although the 80 kV bit is set.
    QTest::newRow("60 and 80 kV") << 0x0C << 3 << 3 << 3000.0 << 60000.0 << 0.005;
    QTest::newRow("80 kV") << 0x08 << 2 << 4 << 5000.0 << 80000.0 << 0.0125;
    // 0xF0 leaves the four voltage bits 0x01 to 0x08 clear. That gives index 0, which stands for
    // no variant and has zero ranges.
    QTest::newRow("no voltage bit") << 0xF0 << 3 << 0 << 0.0 << 0.0 << 0.0;
}

void OstraDefinitionsTest::variants()
{
    QFETCH(int, svar);
    QFETCH(int, major);
    QFETCH(int, index);
    QFETCH(double, minVoltage);
    QFETCH(double, maxVoltage);
    QFETCH(double, maxCurrent);
    // The index is checked first, and the range lookups below then take the expected index, so a
    // wrong index shows up here and not as a wrong range.
    QCOMPARE(ProtocolDefinitions::voltageVariant(quint8(svar), major), index);
    QCOMPARE(ProtocolDefinitions::voltageRange(index), qMakePair(minVoltage, maxVoltage));
    QCOMPARE(ProtocolDefinitions::currentRange(index), qMakePair(0.0, maxCurrent));
    const QPair<QTime, QTime> times = ProtocolDefinitions::timeRange(index);
    // Without a variant both times are default QTime values, which are invalid, unlike 0:00. Every
    // other index in the rows has one minute to one and a half hours.
    if (index == 0) {
        QVERIFY(!times.first.isValid() && !times.second.isValid());
    } else {
        QCOMPARE(times.first, QTime(0, 1, 0));
        QCOMPARE(times.second, QTime(1, 30, 0));
    }
}

void OstraDefinitionsTest::operationModes_data()
{
    QTest::addColumn<int>("sopt");
    QTest::addColumn<int>("svar");
    QTest::addColumn<int>("major");
    QTest::addColumn<QList<int>>("modes");
    // The order of the modes is part of the expectation, since lists compare element by element.
    // 0x08 is i_pdmc and 0x02 is v_40kv.
    QTest::newRow("full source") << 0x08 << 0x02 << 2 << QList<int>{2, 5, 1, 9, 0, 8};
    // 0xF7 is every option bit except 0x08, so this one missing bit is enough to leave no mode at
    // all.
    QTest::newRow("without i_pdmc") << 0xF7 << 0x02 << 2 << QList<int>{};
    // 0x41 is v_28kv with v_asym (0x40). Modes 0 and 8 drop out, the two that share device mode
    // 12.
    QTest::newRow("asymmetric 28 kV") << 0x08 << 0x41 << 2 << QList<int>{2, 5, 1, 9};
    // With major version 3 a 28 kV source loses modes 2 and 5 instead. The next row combines both
    // cuts, which leaves 1 and 9.
    QTest::newRow("28 kV of version 3") << 0x08 << 0x01 << 3 << QList<int>{1, 9, 0, 8};
    QTest::newRow("asymmetric 28 kV of version 3") << 0x08 << 0x41 << 3 << QList<int>{1, 9};
}

void OstraDefinitionsTest::operationModes()
{
    QFETCH(int, sopt);
    QFETCH(int, svar);
    QFETCH(int, major);
    QFETCH(QList<int>, modes);
    QCOMPARE(ints(ProtocolDefinitions::operationModes(quint8(sopt), quint8(svar), major)), modes);
}

void OstraDefinitionsTest::deviceModesAndRestart()
{
    // The operation mode comes first, the device mode second. Two operation modes can share a
    // device mode, as 1 and 9 share 11, so the mapping can't be turned round. A mode without a
    // counterpart, the undefined -1 included, gives 0.
    const QList<QPair<int, int>> modes{{0, 12}, {8, 12}, {1, 11}, {9, 11}, {2, 10}, {5, 9}, {3, 0},
                                       {6, 0},  {7, 0},  {10, 0}, {11, 0}, {-1, 0}, {4, 0}};
    for (const auto& mode : modes)
        QCOMPARE(ProtocolDefinitions::deviceMode(mode.first), mode.second);
    // The two numbers are weighed together: major version 2 needs at least 46, version 3 has the
    // restart from 0 on, and version 1 doesn't have it even at 99.
    QVERIFY(!ProtocolDefinitions::supportsRestart(2, 45));
    QVERIFY(ProtocolDefinitions::supportsRestart(2, 46));
    QVERIFY(ProtocolDefinitions::supportsRestart(3, 0));
    QVERIFY(!ProtocolDefinitions::supportsRestart(1, 99));
}

void OstraDefinitionsTest::namesOfCodes()
{
    // Most tables are probed at a late known code and at the code right after it, as here with 15
    // and 16. A code beyond the table still gives a text that carries its number, so a log line
    // stays readable.
    QCOMPARE(ProtocolDefinitions::requestText(6), QStringLiteral("xr_hvdis"));
    QCOMPARE(ProtocolDefinitions::requestText(15), QStringLiteral("xr_rstrt"));
    QCOMPARE(ProtocolDefinitions::requestText(16), QStringLiteral("xr_unknown(16)"));
    QCOMPARE(ProtocolDefinitions::eventText(23), QStringLiteral("xe_rtime"));
    QCOMPARE(ProtocolDefinitions::eventText(24), QStringLiteral("xe_unknown(24)"));
    QCOMPARE(ProtocolDefinitions::stateText(18), QStringLiteral("st_restart"));
    QCOMPARE(ProtocolDefinitions::stateText(42), QStringLiteral("st_unknown(42)"));
    QCOMPARE(ProtocolDefinitions::userMessageText(17), QStringLiteral("um_isfull"));
    QCOMPARE(ProtocolDefinitions::userMessageText(63), QStringLiteral("um_s_noacc"));
    QCOMPARE(ProtocolDefinitions::userMessageText(64), QStringLiteral("um_unknown(64)"));
    QCOMPARE(ProtocolDefinitions::eventDetailText(18), QStringLiteral("ed_rhvoff"));
    QCOMPARE(ProtocolDefinitions::eventDetailText(19), QStringLiteral("ed_unknown(19)"));
    QCOMPARE(ProtocolDefinitions::errorCodeText(36), QStringLiteral("ec_prn_crdwr"));
    QCOMPARE(ProtocolDefinitions::errorCodeText(78), QStringLiteral("ec_pdm_rlock"));
    QCOMPARE(ProtocolDefinitions::errorCodeText(79), QStringLiteral("ec_unknown(79)"));
}

void OstraDefinitionsTest::operatorTextsAndTheirTranslation()
{
    // Untranslated: the texts as they stand.
    QCOMPARE(ProtocolDefinitions::errorMessage(78), QStringLiteral("Unknown error (78)"));
    QCOMPARE(ProtocolDefinitions::errorMessage(36),
             QStringLiteral("The OSTRA 40/60 test system cannot log test data, because the "
                            "SystemCard is missing or faulty.\r\nPlease insert a valid "
                            "SystemCard or disable the logging function on the OSTRA 40/60."));
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(2),
             QStringLiteral("Disabled by Interlock Key"));
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(19), QStringLiteral("Unknown condition (19)"));

    EchoTranslator translator;
    // From here on each text that goes through the translation comes back in angle brackets, and a
    // text that skips it comes back bare.
    QCoreApplication::installTranslator(&translator);
    // Builds the answer the translator gives for a text in the context ProtocolDefinitions. Pass
    // "-" for a text looked up without a comment.
    const auto translated = [](const char* text, const char* comment) {
        return QStringLiteral("<ProtocolDefinitions|%1|%2>")
            .arg(QLatin1String(text), QLatin1String(comment));
    };
    // Where a text has a comment, it is the name of the code, so the same English words can be
    // translated differently for different codes.
    QCOMPARE(ProtocolDefinitions::errorMessage(0), translated("Unknown error", "ec_none"));
    QCOMPARE(ProtocolDefinitions::errorMessage(77), translated("Connection lost", "ec_pdm_lost"));
    // One source text without comment: one translation for both codes.
    QCOMPARE(ProtocolDefinitions::errorMessage(8), translated("State mismatch", "-"));
    // Comparing the two messages with each other shows that both codes use the very same lookup
    // key.
    QCOMPARE(ProtocolDefinitions::errorMessage(74), ProtocolDefinitions::errorMessage(8));
    QCOMPARE(ProtocolDefinitions::errorMessage(14), translated("Parameter error", "-"));
    QCOMPARE(ProtocolDefinitions::errorMessage(76), ProtocolDefinitions::errorMessage(14));
    QCOMPARE(ProtocolDefinitions::errorMessage(21), translated("SF6 pressure too low", "-"));
    // The sharing reaches across the two functions: event detail 7 and error 21 use one key and so
    // one translation.
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(7), ProtocolDefinitions::errorMessage(21));
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(2),
             translated("Disabled by Interlock Key", "ed_lock"));
    // The number is already in the text when it is looked up, so the key is "Unknown error (78)"
    // and not a pattern with a place for the number.
    QCOMPARE(ProtocolDefinitions::errorMessage(78), translated("Unknown error (78)", "-"));
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(40),
             translated("Unknown condition (40)", "-"));
    // Plain texts in every language.
    const QList<QPair<int, QString>> plainErrors{{20, "---"},
                                                 {39, "Memory written"},
                                                 {65, "PDMC attached"},
                                                 {66, "PDMC connected"},
                                                 {73, "Message lapse"}};
    // The translator is still installed here, so a text equal to its bare form proves that it was
    // not looked up.
    for (const auto& plain : plainErrors)
        QCOMPARE(ProtocolDefinitions::errorMessage(plain.first), plain.second);
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(0), QStringLiteral("Unknown message"));
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(1), QStringLiteral("Checking..."));
    QCOMPARE(ProtocolDefinitions::eventDetailMessage(17), QStringLiteral("Ok"));
    // Names are never translated.
    QCOMPARE(ProtocolDefinitions::errorCodeText(0), QStringLiteral("ec_none"));
    // A failed comparison above returns before this line. The destructor of QTranslator then takes
    // the translator out of the application, so the later tests see plain texts either way.
    QCoreApplication::removeTranslator(&translator);
}

void OstraDefinitionsTest::flagTexts()
{
    // 0x41 is 0x01 and 0x40, named from the lowest bit upwards and joined with a comma and a
    // space.
    QCOMPARE(ProtocolDefinitions::variantText(0x41), QStringLiteral("v_28kv, v_asym."));
    // 0x30 sets only bits that have no name. They add nothing, not even a separator, so the text
    // is empty.
    QCOMPARE(ProtocolDefinitions::variantText(0x30), QString());
    QCOMPARE(ProtocolDefinitions::variantText(0x8E), QStringLiteral("v_40kv, v_60kv, v_80kv, "
                                                                    "v_igns"));
    // Five bits are set in 0xE9 but only four names come out: a bit without a name is passed over
    // between named ones as well.
    QCOMPARE(ProtocolDefinitions::optionFlagsText(0xE9),
             QStringLiteral("bd_det, i_pdmc, print, pcard"));
    QCOMPARE(ProtocolDefinitions::requestFlagsText(0xE2), QStringLiteral("tst_en, disp_m"));
    QCOMPARE(ProtocolDefinitions::measurementFlagsText(0x81), QStringLiteral("vpause, cyclic"));
    // First byte before second byte.
    QCOMPARE(ProtocolDefinitions::polarityFlagsText(0x4004), QStringLiteral("hvact_n, hvend_n"));
    QCOMPARE(ProtocolDefinitions::polarityFlagsText(0x1001), QStringLiteral("cuact_n, cuend_n"));
}

void OstraDefinitionsTest::errorClasses()
{
    // The row is the error type, the columns are warning, error and fatal. Type 1 warns, 2 and 3
    // are errors, 4 and 5 are fatal, while 0 and 6 belong to no class. No type is in two classes.
    const bool classes[][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                               {false, true, false},  {false, false, true}, {false, false, true},
                               {false, false, false}};
    for (int type = 0; type <= 6; ++type) {
        QCOMPARE(ProtocolDefinitions::isWarning(type), classes[type][0]);
        QCOMPARE(ProtocolDefinitions::isError(type), classes[type][1]);
        QCOMPARE(ProtocolDefinitions::isFatal(type), classes[type][2]);
    }
    // The two telegrams differ only in their first two bytes: 00 00 has no transaction, 07 03 has
    // one.
    QVERIFY(!ProtocolDefinitions::hasTransaction(NVD_VLF_TO_PDM(QByteArray(12, 0))));
    QVERIFY(ProtocolDefinitions::hasTransaction(
        NVD_VLF_TO_PDM(QByteArray::fromHex("070300000000000000000000"))));
}

void OstraDefinitionsTest::variableTexts()
{
    // Two-byte values are read high byte first: 0f a0 is 4000 and 2e e0 is 12000.
    QCOMPARE(ProtocolDefinitions::toString(NVD_SDATA(QByteArray::fromHex("0fa02ee0"))),
             QStringLiteral("NVD_SDATA [hv_setval = 4000, cu_setval = 12000]"));
    // 2a is the count 42 and 01 02 becomes version 1.2. The last two bytes don't show in the text.
    QCOMPARE(ProtocolDefinitions::toString(NVD_ALIVE_X(QByteArray::fromHex("2a0001020000"))),
             QStringLiteral("NVD_ALIVE_X [count = 42, node = 0, vers = 1.2]"));
    // Byte by byte: state 04, count 07, options 08, version 02 05, then 32, which is 50, and the
    // variant 41. Flag bytes print as bracketed name lists, and the closing 0f is left out.
    QCOMPARE(ProtocolDefinitions::toString(NVD_WATCH(QByteArray::fromHex("040708020532410f"))),
             QStringLiteral("NVD_WATCH [netst = ns_running, count = 7, sopt = [i_pdmc], vers = "
                            "2.5, lver = 50, svar = [v_28kv, v_asym.]]"));
    // The request code 09 leads the text in place of the structure's name. The second byte, 05, is
    // not shown. Mode 0b is 11, and 12 is 18 for both voltages.
    QCOMPARE(ProtocolDefinitions::toString(NVD_PDM_TO_VLF(QByteArray::fromHex("0905200b120a1200"))),
             QStringLiteral("xr_prep(9) [xflags = [disp_m], mode = md_xdmpn, pvolt = 18kv, "
                            "ptime = 10min, dvolt = 18kv, dsequ = 0]"));
    // Here too the second byte, 0e, is skipped. 23 is the limit of 35 kV and 01 f4 the time of 500
    // s, while the codes between them print as names.
    QCOMPARE(ProtocolDefinitions::toString(
                 NVD_VLF_TO_PDM(QByteArray::fromHex("0c0e030200020f05002301f4"))),
             QStringLiteral("xe_requ_ok(12) [xrnum = xr_poll, etype = et_n_async, ecode = "
                            "ec_none, evdet = ed_lock, usmsg = um_isfoul, state = st_setpar, "
                            "serv = sv_none, kvlim = 35kV, rtime = 500s]"));
    // Seven two-byte values come first, for example 01 2c for 300, then two bytes of polarity
    // flags, the count ff and the flags 88, which are vready (0x08) and cyclic (0x80).
    QCOMPARE(ProtocolDefinitions::toString(
                 NVD_MDATA(QByteArray::fromHex("0001012c03e800000000000200030441ff88"))),
             QStringLiteral("NVD_MDATA [hv_refval = 1, hv_actval = 300, cu_actval = 1000, "
                            "hv_endval = 0, cu_endval = 0, hv_memval = 2, cu_memval = 3, "
                            "pflags = [hvact_n, cumem_n, hvend_n], fcount = 255, fflags = "
                            "[vready, cyclic]]"));
}

// No widget is used, so a QCoreApplication is enough. It must exist, because the translator is
// installed in it.
QTEST_GUILESS_MAIN(OstraDefinitionsTest)
#include "tst_ostradefinitions.moc"
