// The calibration screen's quantities against real measurements: remembered charges carried into
// the next calibration measurement, the length and velocity views and the calibration mode.

#include "../core/coretestsupport.h"
#include "plots/plottestsupport.h"

#include "core/globalconfiguration.h"
#include "plots/plotcursor.h"
#include "viewmodels/calibrationviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

namespace {

// A parameter of the container itself, not of a device.
ParameterKey addContainerParameter(Measurement* measurement, int semantic, int id, double value)
{
    ParameterInfo info;
    info.id = id;
    info.name = QStringLiteral("c%1").arg(id);
    info.semantic = semantic;
    info.baseunit = QStringLiteral("m");
    bool already = false;
    // The default device id makes the parameter the container's own, and the returned key has to
    // carry the same one. The answer in already is not used.
    measurement->addParameter(info, ManagedDeviceUuid(), &already, value);
    return ParameterKey(measurement->dataContainerUuid(), ManagedDeviceUuid(), id);
}

} // namespace

// Tests of how the model finds parameters by their semantic and writes to them. In most cases the
// measurement is set first and its parameters are added afterwards, so the model has to pick them
// up as they appear. Values travel through queued work, which is why reads come after settle() or
// a QTRY check.
class TestCalibrationViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void chargesCarryOverToTheNextMeasurement()
    {
        PlotFixture fixture;
        CalibrationViewModel model;
        const double initial = GlobalConfiguration::instance()->initialNominalCharge();
        // The expected value is widened from float on purpose. It differs from the double 1e-10 by
        // more than QCOMPARE tolerates for doubles.
        QCOMPARE(initial, double(1e-10f));

        Measurement* first = fixture.addMeasurement(3);
        model.setMeasurement(first);
        // Added with 0.0, so reading the initial charge below shows that the model wrote it when
        // the parameter appeared.
        fixture.addParameter(first, 14, -1, 1, 0.0);
        settle();
        bool ok = false;
        QCOMPARE(first->parameterValue(fixture.device, 14, -1, -1, &ok).toDouble(), initial);
        // Confirms that the parameter was found, so the value compared above is not just a
        // default.
        QVERIFY(ok);

        model.setNominalCharge(20e-12);
        // The first measurement has no parameter with semantic 10010, so 7e-12 can reach the
        // second one only through what the model remembers. It enters by the cursor, which must
        // count as setting the actual charge.
        model.actualChargeCursor()->setPosition(7e-12);
        settle();
        QCOMPARE(first->parameterValue(fixture.device, 14, -1, -1).toDouble(), 20e-12);

        Measurement* second = fixture.addMeasurement(3);
        model.setMeasurement(second);
        fixture.addParameter(second, 14, -1, 1, 0.0);
        fixture.addParameter(second, 10010, -1, 2, 0.0);
        settle();
        QCOMPARE(second->parameterValue(fixture.device, 14, -1, -1).toDouble(), 20e-12);
        QCOMPARE(second->parameterValue(fixture.device, 10010, -1, -1).toDouble(), 7e-12);
        // The first measurement is no longer written to.
        model.setNominalCharge(30e-12);
        settle();
        QCOMPARE(first->parameterValue(fixture.device, 14, -1, -1).toDouble(), 20e-12);
        QCOMPARE(second->parameterValue(fixture.device, 14, -1, -1).toDouble(), 30e-12);
    }

    void chargeWithoutMeasurementIsForgotten()
    {
        PlotFixture fixture;
        CalibrationViewModel model;
        // No measurement is set yet, so neither charge is kept: the next measurement gets the
        // configured initial charge and an actual charge of 0.
        model.setNominalCharge(50e-12);
        model.setActualCharge(5e-12);
        Measurement* measurement = fixture.addMeasurement(3);
        model.setMeasurement(measurement);
        fixture.addParameter(measurement, 14, -1, 1, 0.0);
        // Starts at 1.0 so that the 0.0 read below must have been written by the model.
        fixture.addParameter(measurement, 10010, -1, 2, 1.0);
        settle();
        QCOMPARE(measurement->parameterValue(fixture.device, 14, -1, -1).toDouble(),
                 GlobalConfiguration::instance()->initialNominalCharge());
        QCOMPARE(measurement->parameterValue(fixture.device, 10010, -1, -1).toDouble(), 0.0);
    }

    void lengthAndVelocityFollowTheirViews()
    {
        // Installed before the model does anything, so the warnings counted below are all
        // recorded.
        RecordingEngine* recorder = installRecordingEngine();
        PlotFixture fixture;
        CalibrationViewModel model;
        QSignalSpy length(&model, &CalibrationViewModel::cableLengthChanged);
        QSignalSpy velocity(&model, &CalibrationViewModel::cableVelocityChanged);
        Measurement* measurement = fixture.addMeasurement(2);
        model.setMeasurement(measurement);

        // There is no parameter to write to yet, so each call logs one warning and its value is
        // dropped. The first figures seen later are 100 and 75e6, not 120 and 80e6.
        model.setCableLength(120.0);
        model.setCableVelocity(80e6);
        QCOMPARE(recorder->texts(QxtLogger::WarningLevel)
                     .filter(QStringLiteral(
                         "[CalibrationViewModel]: No ParameterSemanticCableLength found!"))
                     .size(),
                 1);
        QCOMPARE(recorder->texts(QxtLogger::WarningLevel)
                     .filter(QStringLiteral(
                         "[CalibrationViewModel]: No ParameterSemanticCableVelocity found!"))
                     .size(),
                 1);
        // A device's Length parameter is not the cable's.
        fixture.addParameter(measurement, 9, -1, 3, 5.0);
        addContainerParameter(measurement, 9, 4, 100.0);
        addContainerParameter(measurement, 10, 5, 75e6);
        QTRY_VERIFY(!length.isEmpty());
        QTRY_VERIFY(!velocity.isEmpty());
        QCOMPARE(length.last().first().toDouble(), 100.0);
        QCOMPARE(velocity.last().first().toDouble(), 75e6);

        model.setCableLength(250.0);
        model.setCableVelocity(81e6);
        // The new value comes back through the view, so the signal shows that it was stored in the
        // parameter.
        QTRY_COMPARE(length.last().first().toDouble(), 250.0);
        QTRY_COMPARE(velocity.last().first().toDouble(), 81e6);
        // The device's own Length parameter keeps its value.
        QCOMPARE(measurement->parameterValue(fixture.device, 9, -1, -1).toDouble(), 5.0);

        // A second Length parameter leaves the first view in use.
        settle();
        length.clear();
        addContainerParameter(measurement, 9, 6, 7.0);
        settle();
        QVERIFY(length.isEmpty());

        // Without a measurement nothing is looked for and nothing is logged.
        model.setMeasurement(nullptr);
        model.setCableLength(1.0);
        // The recorder still holds the warning from the start of the test, so a count of 1 means
        // that no new one was added.
        QCOMPARE(recorder->texts(QxtLogger::WarningLevel)
                     .filter(QStringLiteral("No ParameterSemanticCableLength found!"))
                     .size(),
                 1);
    }

    void calibrationModeFollowsTheContainer()
    {
        PlotFixture fixture;
        CalibrationViewModel model;
        QSignalSpy mode(&model, &CalibrationViewModel::calibrationModeChanged);
        Measurement* first = fixture.addMeasurement(3);
        Measurement* second = fixture.addMeasurement(3);
        model.setMeasurement(first);
        model.setMeasurement(second);
        // Both measurements have mode 3, yet each setMeasurement sends the signal: it announces
        // the container's mode even when the number is the same.
        QCOMPARE(mode.count(), 2);
        QCOMPARE(mode.at(1).first().toInt(), 3);
        // The change is relayed during the call, so the count is checked without a wait.
        second->setSemantic(2);
        QCOMPARE(mode.count(), 3);
        QCOMPARE(mode.last().first().toInt(), 2);
        // The container left behind is no longer relayed.
        first->setSemantic(2);
        QCOMPARE(mode.count(), 3);
    }
};

QTEST_MAIN(TestCalibrationViewModel)
#include "tst_calibrationviewmodel.moc"
