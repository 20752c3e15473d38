/*
 * Describes the tables of the PD records and of the Cordbook measures as pairs of getter and
 * setter per column. The finished mappings go into the shared Tables object, from which
 * prepareSchema creates the tables and checks existing ones. The column names are therefore part
 * of the stored format: renaming one makes an existing database fail that check. A new column in
 * an existing table needs an upgrade step as well, since creating a table that is already there
 * changes nothing.
 */
#include "schema.h"

#include "recordstore/cordbookmeasure.h"

#include "pdmodel/pdfile.h"
#include "pdmodel/pdiecoverview.h"
#include "pdmodel/pdmappingevent.h"
#include "pdmodel/pdreport.h"
#include "pdmodel/pdsummary.h"
#include "pdmodel/pdtask.h"
#include "pdmodel/pdtaskinfo.h"

namespace RecordStore::Database::Schema {

using namespace PD::Entities;

void addPdTables(Tables& t)
{
    // The id is not listed in these mappings: prepareSchema puts an "id TEXT PRIMARY KEY" column
    // before the mapped ones. The devices are a whole list in a single column. The recommendations
    // column is spelt differently from its accessors, and it is the column's spelling that the
    // database holds.
    t.tasks =
        MappingBuilder<PdTask>(QStringLiteral("tasks"))
            .column<QUuid>("cable_id", &PdTask::CableId, &PdTask::SetCableId)
            .column<QUuid>("station_id", &PdTask::StationId, &PdTask::SetStationId)
            .column<QDateTime>("creation_date", &PdTask::CreationDate, &PdTask::SetCreationDate)
            .column<QString>("tester", &PdTask::Tester, &PdTask::SetTester)
            .column<QString>("path", &PdTask::Path, &PdTask::SetPath)
            .column<QString>("comment", &PdTask::Comment, &PdTask::SetComment)
            .column<QStringList>("devices", &PdTask::Devices, &PdTask::SetDevices)
            .column<QString>("recommendations", &PdTask::OndixRecommentations,
                             &PdTask::SetOndixRecommentation)
            .build();

    // A report points to its task through task_id. The table statement is built from column names
    // and types without a foreign key clause, so the order of writing and removing related records
    // is up to the callers.
    t.reports = MappingBuilder<PdReport>(QStringLiteral("reports"))
                    .column<QUuid>("task_id", &PdReport::TaskId, &PdReport::SetTaskId)
                    .column<QDateTime>("creation_timestamp", &PdReport::CreationTimestamp,
                                       &PdReport::SetCreationTimestamp)
                    .column<QString>("recommendation", &PdReport::Recommentation,
                                     &PdReport::SetRecommentation)
                    .build();

    // PdFileRepository names the columns "data" and "report_id" in its own text, for skipping the
    // bytes, taking their length and finding files by report. A rename here must be made there
    // too, as the compiler will not notice a difference.
    t.files = MappingBuilder<PdFile>(QStringLiteral("report_files"))
                  .column<QUuid>("report_id", &PdFile::ReportId, &PdFile::SetReportId)
                  .column<QString>("file_name", &PdFile::FileName, &PdFile::SetFileName)
                  .column<QByteArray>("data", &PdFile::Data, &PdFile::SetData)
                  .build();

    // Three columns carry the prefix "event_" that their accessors lack: load, position and mode.
    // A condition written for this table has to use the column names. The integers are passed on
    // as they are, with no range check in this mapping.
    t.mappingEvents =
        MappingBuilder<PdMappingEvent>(QStringLiteral("mapping_events"))
            .column<QUuid>("report_id", &PdMappingEvent::reportId, &PdMappingEvent::setReportId)
            .column<double>("event_load", &PdMappingEvent::load, &PdMappingEvent::setLoad)
            .column<int>("phase_index", &PdMappingEvent::phaseIndex, &PdMappingEvent::setPhaseIndex)
            .column<int>("classification", &PdMappingEvent::classification,
                         &PdMappingEvent::setClassification)
            .column<bool>("polarity", &PdMappingEvent::polarity, &PdMappingEvent::setPolarity)
            .column<double>("voltage", &PdMappingEvent::voltage, &PdMappingEvent::setVoltage)
            .column<double>("event_position", &PdMappingEvent::position,
                            &PdMappingEvent::setPosition)
            .column<int>("event_mode", &PdMappingEvent::mode, &PdMappingEvent::setMode)
            .build();

    using Charges = PdIecOverview::ChargeMap;
    // One record holds the values for one phase_index of a report. Each of the two charge maps is
    // kept whole in one column, so single charges are not columns that a condition could name.
    t.iecOverviews =
        MappingBuilder<PdIecOverview>(QStringLiteral("iec_overviews"))
            .column<QUuid>("report_id", &PdIecOverview::reportId, &PdIecOverview::setReportId)
            .column<int>("phase_index", &PdIecOverview::phaseIndex, &PdIecOverview::setPhaseIndex)
            .column<double>("ground_noise", &PdIecOverview::groundNoise,
                            &PdIecOverview::setGroundNoise)
            .column<double>("sensitivity_level", &PdIecOverview::sensitivityLevel,
                            &PdIecOverview::setSensitivityLevel)
            .column<double>("frequency", &PdIecOverview::frequency, &PdIecOverview::setFrequency)
            .column<double>("pdiv_voltage", &PdIecOverview::pdivVoltage,
                            &PdIecOverview::setPdivVoltage)
            .column<double>("pdev_voltage", &PdIecOverview::pdevVoltage,
                            &PdIecOverview::setPdevVoltage)
            .column<double>("pdiv_max_charge", &PdIecOverview::pdivMaxCharge,
                            &PdIecOverview::setPdivMaxCharge)
            .column<Charges>("max_charges", &PdIecOverview::maxCharges,
                             &PdIecOverview::setMaxCharges)
            .column<Charges>("med_charges", &PdIecOverview::medCharges,
                             &PdIecOverview::setMedCharges)
            .build();

    // Each state has a boolean column of its own, so a further state means a further column and
    // with it a new schema version.
    t.summaries =
        MappingBuilder<PdSummary>(QStringLiteral("summaries"))
            .column<QUuid>("report_id", &PdSummary::reportId, &PdSummary::setReportId)
            .column<bool>("pdiv_state", &PdSummary::pdivState, &PdSummary::setPdivState)
            .column<bool>("pdev_state", &PdSummary::pdevState, &PdSummary::setPdevState)
            .column<bool>("noise_state", &PdSummary::noiseState, &PdSummary::setNoiseState)
            .column<bool>("data_state", &PdSummary::dataState, &PdSummary::setDataState)
            .column<bool>("vwd_state", &PdSummary::vwdState, &PdSummary::setVwdState)
            .column<bool>("dac_pos_state", &PdSummary::dacPosState, &PdSummary::setDacPosState)
            .column<bool>("dac_neg_state", &PdSummary::dacNegState, &PdSummary::setDacNegState)
            .column<bool>("vlf_cr_state", &PdSummary::vlfCrState, &PdSummary::setVlfCrState)
            .column<bool>("sine_vlf_state", &PdSummary::sineVlfState, &PdSummary::setSineVlfState)
            .column<double>("max_applied_voltage", &PdSummary::maxAppliedVoltage,
                            &PdSummary::setMaxAppliedVoltage)
            .build();

    // Despite the record's name the link is report_id, not a task id: the software, system and
    // calibration details belong to one report.
    t.taskInfos =
        MappingBuilder<PdTaskInfo>(QStringLiteral("task_infos"))
            .column<QUuid>("report_id", &PdTaskInfo::reportId, &PdTaskInfo::setReportId)
            .column<QString>("software_version", &PdTaskInfo::softwareVersion,
                             &PdTaskInfo::setSoftwareVersion)
            .column<QString>("system_type", &PdTaskInfo::systemType, &PdTaskInfo::setSystemType)
            .column<QString>("serial_number", &PdTaskInfo::serialNumber,
                             &PdTaskInfo::setSerialNumber)
            .column<QDateTime>("calibration_date", &PdTaskInfo::calibrationDate,
                               &PdTaskInfo::setCalibrationDate)
            .build();

    using RecordStore::Entities::CordbookMeasure;
    // The measure_id is an ordinary column beside the record's own id, which is the primary key.
    // Nothing in this mapping keeps two records from having the same measure_id.
    t.measures =
        MappingBuilder<CordbookMeasure>(QStringLiteral("cordbook_measures"))
            .column<int>("measure_id", &CordbookMeasure::MeasureId, &CordbookMeasure::SetMeasureId)
            .column<QUuid>("cable_id", &CordbookMeasure::CableId, &CordbookMeasure::SetCableId)
            .build();
}

} // namespace RecordStore::Database::Schema
