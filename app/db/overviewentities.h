/*
 * Declares four wrappers for the evaluation data of a report, which add no data members to the
 * entity base: the values read and written live in the record behind it. The repository finds the
 * records of a report by comparing reportId(), so the id has to be set before a report's data is
 * saved. Most setters overwrite, while some of those for task information keep the first value
 * given.
 */
#pragma once

#include "db/abstractentity.h"

#include <QMap>
#include <QString>

namespace PD::Entities {
// Declared only, so that users of the wrappers do not need the record headers. Code that looks
// inside what record() returns has to include them itself.
class PdIecOverview;
class PdMappingEvent;
class PdSummary;
class PdTaskInfo;
} // namespace PD::Entities

namespace Db {

// The evaluation records of a report, each naming its report by id. A default-made wrapper holds
// a new record in state New.

class IecEntity : public AbstractEntity
{
public:
    IecEntity();
    explicit IecEntity(std::shared_ptr<PD::Entities::PdIecOverview> record);
    IecEntity(const IecEntity& other);
    IecEntity& operator=(const IecEntity& other);
    ~IecEntity() override;

    QUuid reportId() const;
    // -1 without a record. Together with the report id this picks a single entity in the
    // repository's lookup.
    int phaseIndex() const;
    double sensitivityLevel() const;
    void setReportId(const QUuid& id);
    void setPhaseIndex(int index);
    void setGroundNoise(double value);
    void setSensitivityLevel(double value);
    void setFrequency(double value);
    void setPdivVoltage(double value);
    void setPdevVoltage(double value);
    void setPdivMaxCharge(double value);
    void setMaxCharges(const QMap<double, double>& charges);
    void setMedCharges(const QMap<double, double>& charges);

    // The repository hands this pointer to the record store when it saves or deletes, so it is
    // null when there is no record to write.
    std::shared_ptr<PD::Entities::PdIecOverview> record() const;
};

class MappingEntity : public AbstractEntity
{
public:
    MappingEntity();
    explicit MappingEntity(std::shared_ptr<PD::Entities::PdMappingEvent> record);
    MappingEntity(const MappingEntity& other);
    MappingEntity& operator=(const MappingEntity& other);
    ~MappingEntity() override;

    // A derived class can override how an event's values are read; the report id and the setters
    // are not virtual.
    virtual double load() const;
    virtual int phaseIndex() const;
    virtual int classification() const;
    virtual bool polarity() const;
    virtual double voltage() const;
    virtual double position() const;
    virtual int mode() const;

    QUuid reportId() const;
    void setReportId(const QUuid& id);
    void setLoad(double value);
    void setPhaseIndex(int value);
    void setClassification(int value);
    void setPolarity(bool value);
    void setVoltage(double value);
    void setPosition(double value);
    void setMode(int value);

    std::shared_ptr<PD::Entities::PdMappingEvent> record() const;
};

class SummaryEntity : public AbstractEntity
{
public:
    SummaryEntity();
    explicit SummaryEntity(std::shared_ptr<PD::Entities::PdSummary> record);
    SummaryEntity(const SummaryEntity& other);
    SummaryEntity& operator=(const SummaryEntity& other);
    ~SummaryEntity() override;

    QUuid reportId() const;
    void setReportId(const QUuid& id);
    void setPdivState(bool state);
    void setPdevState(bool state);
    void setNoiseState(bool state);
    void setDataState(bool state);
    void setVwdState(bool state);
    void setDacPosState(bool state);
    void setDacNegState(bool state);
    void setVlfCrState(bool state);
    void setSineVlfState(bool state);
    void setMaxAppliedVoltage(double voltage);

    std::shared_ptr<PD::Entities::PdSummary> record() const;
};

class TaskInfoEntity : public AbstractEntity
{
public:
    TaskInfoEntity();
    explicit TaskInfoEntity(std::shared_ptr<PD::Entities::PdTaskInfo> record);
    TaskInfoEntity(const TaskInfoEntity& other);
    TaskInfoEntity& operator=(const TaskInfoEntity& other);
    ~TaskInfoEntity() override;

    QUuid reportId() const;
    QString softwareVersion() const;
    QString systemType() const;
    QString serialNumber() const;
    QDateTime calibrationDate() const;
    // A task-information record keeps the first report it was given.
    void setReportId(const QUuid& id);
    // Written only while the stored value is empty (invalid for the date).
    void setSoftwareVersion(const QString& text);
    void setSystemType(const QString& text);
    void setCalibrationDate(const QDateTime& date);
    // Not guarded like the setters above: a new text replaces the stored one.
    void setSerialNumber(const QString& text);

    std::shared_ptr<PD::Entities::PdTaskInfo> record() const;
};

} // namespace Db
