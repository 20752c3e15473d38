/*
 * Keeps a named list of steps, moves it to and from a JSON file, hashes it and picks out the
 * counts for one operation mode. A step is read by position: 0 is the voltage, 1 the DAC count, 2
 * the VLF count and 3 the SLOPE count, and saving, loading and selection all depend on that order.
 * Saving and loading put each step through the same check, so one bad step fails the whole call.
 * The folder listing gives an empty routine its path first and then loads it from there.
 */
#include "devices/testroutine.h"

#include "core/globalconfiguration.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QUuid>

#include <cmath>

namespace {

// Saving and loading share these keys, so renaming one changes how existing files load: without a
// name or value list they are refused, while a missing voltage or count becomes 0.
const QString KeyName = QStringLiteral("Name");
const QString KeyValues = QStringLiteral("Values");
const QString KeyVoltage = QStringLiteral("Voltage");
const QString KeyDac = QStringLiteral("DAC");
const QString KeyVlf = QStringLiteral("VLF");
const QString KeySlope = QStringLiteral("SLOPE");

// The voltage multiplies the HV source's rated voltage, the counts drive its periods and shots:
// nothing negative or non-finite may reach it from a file anyone could hand us.
bool isSafe(const TestRoutineStep& step)
{
    const double voltage = step.value(0).toDouble();
    if (!std::isfinite(voltage) || voltage < 0.0)
        return false;
    for (int i = 1; i <= 3; ++i) {
        if (step.value(i).toInt() < 0)
            return false;
    }
    return true;
}

// A missing or non-integer count reads as 0, as it always did; a negative one is refused.
bool readCount(const QJsonObject& object, const QString& key, int* count)
{
    const QJsonValue value = object.value(key);
    // Tested on the double, before the conversion to int hides the sign: -2.5 is refused here,
    // whereas toInt would turn it into the default 0. A value of 2.5 passes and becomes 0.
    if (value.isDouble() && value.toDouble() < 0.0)
        return false;
    *count = value.toInt(0);
    return true;
}

} // namespace

TestRoutine::TestRoutine(const QString& name, const QVector<TestRoutineStep>& steps)
    : m_name(name)
    , m_fileName(generatedFileName())
    , m_steps(steps)
{}

QString TestRoutine::generatedFileName()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper() + fileSuffix();
}

QString TestRoutine::name() const
{
    return m_name;
}

void TestRoutine::setName(const QString& name)
{
    m_name = name;
}

QVector<TestRoutineStep> TestRoutine::steps() const
{
    return m_steps;
}

void TestRoutine::setSteps(const QVector<TestRoutineStep>& steps)
{
    m_steps = steps;
}

QString TestRoutine::fileName() const
{
    // The folder is looked up at each call, so a generated name follows a changed data path, while
    // a path that was set is returned as it is.
    if (m_generatedName)
        return routineDirectory().filePath(m_fileName);
    return m_fileName;
}

void TestRoutine::setFileName(const QString& path)
{
    m_generatedName = path.isEmpty();
    m_fileName = m_generatedName ? generatedFileName() : path;
}

bool TestRoutine::exists() const
{
    return QFile::exists(fileName());
}

bool TestRoutine::remove()
{
    return QFile::remove(fileName());
}

bool TestRoutine::save() const
{
    return save(fileName());
}

// Writing to another path makes a copy: m_fileName stays, and later calls without a path still use
// the routine's own file.
bool TestRoutine::save(const QString& path) const
{
    if (path.isEmpty())
        return false;
    QJsonArray values;
    for (const TestRoutineStep& step : m_steps) {
        if (!isSafe(step))
            return false;
        QJsonObject object;
        object.insert(KeyVoltage, step.value(0).toDouble());
        object.insert(KeyDac, step.value(1).toInt());
        object.insert(KeyVlf, step.value(2).toInt());
        object.insert(KeySlope, step.value(3).toInt());
        values.append(object);
    }
    QJsonObject routine;
    routine.insert(KeyName, m_name);
    routine.insert(KeyValues, values);
    const QByteArray text = QJsonDocument(QJsonArray{routine}).toJson(QJsonDocument::Indented);

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool TestRoutine::load(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    const QJsonArray top = document.array();
    if (top.isEmpty() || !top.first().isObject())
        return false;
    const QJsonObject routine = top.first().toObject();
    const QString name = routine.value(KeyName).toString();
    if (name.isEmpty() || !routine.value(KeyValues).isArray())
        return false;

    // Steps collect in a local list and the members are assigned only after the last one passed,
    // which keeps the routine unchanged on the early returns. An entry that is not an object reads
    // as a step of zeros.
    QVector<TestRoutineStep> steps;
    for (const QJsonValue& value : routine.value(KeyValues).toArray()) {
        const QJsonObject object = value.toObject();
        int dac = 0;
        int vlf = 0;
        int slope = 0;
        if (!readCount(object, KeyDac, &dac) || !readCount(object, KeyVlf, &vlf) ||
            !readCount(object, KeySlope, &slope))
            return false;
        const TestRoutineStep step(object.value(KeyVoltage).toDouble(0.0), dac, vlf, slope);
        if (!isSafe(step))
            return false;
        steps.append(step);
    }
    m_name = name;
    m_steps = steps;
    return true;
}

bool TestRoutine::reload()
{
    return load(fileName());
}

QByteArray TestRoutine::fingerprint() const
{
    // Each step enters the outer hash as a digest of fixed length, so the borders between steps
    // cannot blur, and their order matters. Numbers are written with six significant digits:
    // 1234567 and 1234568 both become 1.23457e+06 and hash alike.
    QCryptographicHash outer(QCryptographicHash::Md5);
    outer.addData(m_name.toUtf8());
    for (const TestRoutineStep& step : m_steps) {
        QCryptographicHash inner(QCryptographicHash::Md5);
        for (int i = 0; i < 4; ++i) {
            inner.addData(QString::number(step.value(i).toDouble(), 'g', 6).toUtf8());
            // Without a separator "1" "23" and "12" "3" would hash alike.
            inner.addData(QByteArrayLiteral(";"));
        }
        outer.addData(inner.result());
    }
    return outer.result();
}

QList<TestRoutine::Step> TestRoutine::stepsForType(int operationMode) const
{
    QList<Step> result;
    if (m_name.isEmpty())
        return result;
    // The column does not follow the mode number: for a step with voltage 10 and counts 5, 6, 7,
    // modes 0 and 1 give 5, mode 2 gives 7 and mode 3 gives 6.
    int column;
    switch (operationMode) {
    case 0:
    case 1:
        column = 1;
        break;
    case 2:
        column = 3;
        break;
    case 3:
        column = 2;
        break;
    default:
        return result;
    }
    // Steps with a count of 0 are kept, so the result has the same length and order as m_steps.
    for (const TestRoutineStep& step : m_steps)
        result.append(Step{step.value(column).toInt(), step.value(0).toDouble()});
    return result;
}

QList<TestRoutine> TestRoutine::availableRoutines()
{
    QList<TestRoutine> routines;
    const QDir folder = routineDirectory();
    // The order is that of the file names, not of the routine names; files that fail to load are
    // left out below.
    const QStringList entries = folder.entryList({QStringLiteral("*%0").arg(fileSuffix())},
                                                 QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& entry : entries) {
        TestRoutine routine;
        routine.setFileName(folder.absoluteFilePath(entry));
        if (routine.reload() && routine.isValid())
            routines.append(routine);
    }
    return routines;
}

QDir TestRoutine::routineDirectory()
{
    return QDir(GlobalConfiguration::instance()->dataPath() + QStringLiteral("/testroutine/"));
}

QString TestRoutine::fileSuffix()
{
    return QStringLiteral(".trt");
}
