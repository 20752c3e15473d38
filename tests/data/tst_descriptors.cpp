/*
 * Tests the texts made from plain descriptors and numeric codes: the debug output of ChannelInfo
 * and ParameterInfo, and the display names of operation modes and cable types. The strings are
 * compared in full or in telling parts, down to blanks and quotes, so a change of wording or field
 * order shows up here. No test depends on another.
 */
#include "data/channelinfo.h"
#include "data/displaytexts.h"
#include "data/parameterinfo.h"

#include <QtTest>

class TestDescriptors : public QObject
{
    Q_OBJECT
private slots:
    void channelInfoDebugText();
    void parameterInfoDefaultsAndDebugText();
    void operationModeTexts_data();
    void operationModeTexts();
    void cableTypeTexts();
};

void TestDescriptors::channelInfoDebugText()
{
    QString text;
    // The temporary QDebug writes to the string and is gone at the end of the statement, so the
    // text is complete on the next line. It appends a blank, hence trimmed().
    QDebug(&text) << ChannelInfo();
    QCOMPARE(text.trimmed(), QStringLiteral("ChannelInfo [\"id = -1, semantic = -1, type = -1, "
                                            "phaseId = -1, sampleRate = 0Hz, name = , unit = , "
                                            "desc = , isTransient = 0\"]"));

    ChannelInfo info;
    // Printed with six significant digits, so 1234567 becomes 1.23457e+06.
    info.sampleRate = 1234567.0;
    // The description is streamed as a quoted string, so quotes inside a name come out with a
    // backslash.
    info.name = QStringLiteral("say \"hi\"");
    info.isTransient = true;
    text.clear();
    QDebug(&text) << info;
    QVERIFY2(text.contains("sampleRate = 1.23457e+06Hz"), qPrintable(text));
    QVERIFY2(text.contains("name = say \\\"hi\\\""), qPrintable(text));
    QVERIFY2(text.contains("isTransient = 1"), qPrintable(text));
}

void TestDescriptors::parameterInfoDefaultsAndDebugText()
{
    const ParameterInfo info;
    // A new parameter is hidden until someone clears the flag.
    QVERIFY(info.isHidden);
    QCOMPARE(info.decimalPlaces, 3);
    QCOMPARE(info.unitSemantic, 0);
    QCOMPARE(info.channelId, -1);
    // The ids are simply compared, so an unbound parameter "belongs" to channel -1.
    QVERIFY(info.belongsToChannel(-1));
    QVERIFY(!info.belongsToChannel(0));

    QString text;
    QDebug(&text) << info;
    QCOMPARE(
        text.trimmed(),
        QStringLiteral("ParameterInfo [\"id = -1, name = , description = , baseunit = , "
                       "semantic = -1, isReadOnly = 0, isTransient = 0, isHidden = 1, "
                       "channelId = -1, unitSemantic = 0, decimalPlaces = 3, phaseId = -1\"]"));
}

void TestDescriptors::operationModeTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("shortVersion");
    QTest::addColumn<QString>("expected");

    // The blank belongs to the long text only; the short one has none.
    QTest::newRow("pinpointing keeps its trailing blank") << 11 << false << "Pinpointing ";
    QTest::newRow("pinpointing short") << 11 << true << "Pinpointing";
    QTest::newRow("unknown short") << 12 << true << "unk. 12";
    QTest::newRow("unknown long") << 12 << false << "Unknown 12";
    // Only -1 counts as undefined. Lower values are treated like unknown high ones and show their
    // number.
    QTest::newRow("below undefined") << -2 << true << "unk. -2";
    QTest::newRow("undefined short") << -1 << true << "-";
    QTest::newRow("undefined long") << -1 << false << "Undefined";
    QTest::newRow("dac positive") << 0 << true << "DAC+";
    QTest::newRow("cable test") << 5 << false << "VLF CR Test";
    QTest::newRow("wavora short") << 3 << true << "Sinus";
    QTest::newRow("sensitivity") << 10 << false << "Sensitivity check";
}

void TestDescriptors::operationModeTexts()
{
    QFETCH(int, mode);
    QFETCH(bool, shortVersion);
    QFETCH(QString, expected);
    QCOMPARE(operationModeText(mode, shortVersion), expected);
    // operationModeShortText() must give the same as the short version of the general function.
    if (shortVersion)
        QCOMPARE(operationModeShortText(mode), expected);
}

void TestDescriptors::cableTypeTexts()
{
    // Only 1 to 3 have a name. The values on either side, 0 and 4, give an empty text.
    QCOMPARE(cableTypeText(0), QString());
    QCOMPARE(cableTypeText(1), QStringLiteral("Single-core"));
    QCOMPARE(cableTypeText(2), QStringLiteral("Three-core"));
    QCOMPARE(cableTypeText(3), QStringLiteral("Three single-core"));
    QCOMPARE(cableTypeText(4), QString());
}

QTEST_GUILESS_MAIN(TestDescriptors)
#include "tst_descriptors.moc"
