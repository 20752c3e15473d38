#pragma once

// Fills a program database with the records of a field installation that has years of work in
// it: cables with their phases and segments, stations, tasks with their ratings, and reports
// with their PDF files. Used by the start-up and record-load benchmarks and by tests that need
// the same shape at a smaller scale.

#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"

#include "recordstore/pdfilerepository.h"
#include "recordstore/repositorymanager.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/station.h"
#include "pdmodel/pdfile.h"
#include "pdmodel/pdreport.h"
#include "pdmodel/pdtask.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <random>
#include <vector>

namespace LargeDatabase {

// Changes whenever the records fill() makes change, so that a database kept from an earlier run
// is made anew (2: the cables are fit for PD work).
constexpr int Version = 2;

struct Sizes
{
    int cables = 1000;
    int phasesPerCable = 3;
    int segmentsPerPhase = 10;
    int stations = 200;
    int tasks = 5000;
    // One rating per cable; the rest belong to tasks without a cable.
    int ratings = 6000;
    int reports = 10000;
    int fileBytesMin = 50 * 1024;
    int fileBytesMax = 250 * 1024;

    // The rows that start-up loads, report files not counted.
    int rows() const
    {
        return cables * (1 + phasesPerCable * (1 + segmentsPerPhase)) + stations + tasks + ratings +
               2 * reports;
    }
};

// What was written, for checks by the caller.
struct Contents
{
    std::vector<QUuid> reportIds;
    std::vector<QString> fileNames;
    qint64 fileBytes = 0;
};

// The bytes of a report's PDF: a real header and trailer around filler that differs per file.
inline QByteArray pdfBytes(int size, std::mt19937& random)
{
    QByteArray bytes("%PDF-1.4\n");
    const QByteArray trailer("\n%%EOF\n");
    const int filler = qMax(0, size - bytes.size() - trailer.size());
    bytes.reserve(size);
    std::uniform_int_distribution<int> letter(0x20, 0x7e);
    for (int i = 0; i < filler; ++i)
        bytes.append(char(letter(random)));
    bytes.append(trailer);
    return bytes;
}

// Writes the records into the connected database of `manager`. Report files are written in
// batches so that the generator's own memory stays small.
inline bool fill(const std::shared_ptr<RecordStore::RepositoryManager>& manager, const Sizes& sizes,
                 Contents* contents = nullptr, unsigned seed = 33)
{
    using namespace Cables::Entities;
    using namespace PD::Entities;
    if (!manager)
        return false;
    const auto cableUnit = manager->CableRepositories();
    const auto pdUnit = manager->PdRepositories();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> length(20.0, 800.0);
    const QDateTime start(QDate(2019, 3, 1), QTime(8, 0));
    // Built-in terminations of the catalogue.
    const QUuid terminations[] = {QUuid(QStringLiteral("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}")),
                                  QUuid(QStringLiteral("{d6f928c7-f1a7-4d06-84b3-817c0a720dff}"))};
    const QStringList cities{QStringLiteral("Aldring"), QStringLiteral("Borkum"),
                             QStringLiteral("Calvern"), QStringLiteral("Dresswick")};

    std::vector<std::shared_ptr<Station>> stations;
    for (int i = 0; i < sizes.stations; ++i) {
        auto station = std::make_shared<Station>();
        station->SetName(QStringLiteral("Substation %1").arg(i + 1, 3, 10, QLatin1Char('0')));
        station->SetCity(cities.at(i % cities.size()));
        stations.push_back(station);
    }

    std::vector<std::shared_ptr<Cable>> cables;
    std::vector<std::shared_ptr<Phase>> phases;
    std::vector<std::shared_ptr<Segment>> segments;
    std::vector<std::shared_ptr<Rating>> ratings;
    for (int c = 0; c < sizes.cables; ++c) {
        auto cable = std::make_shared<Cable>();
        cable->SetNumber(QStringLiteral("K-%1").arg(c + 1, 5, 10, QLatin1Char('0')));
        cable->SetVoltage(c % 3 == 0 ? 10000.0 : 20000.0);
        cable->SetCity(cities.at(c % cities.size()));
        if (!stations.empty()) {
            cable->SetStationAId(stations[std::size_t(c) % stations.size()]->Id());
            cable->SetStationBId(stations[std::size_t(c + 1) % stations.size()]->Id());
        }
        cable->SetTerminationAId(terminations[c % 2]);
        cable->SetTerminationBId(terminations[(c + 1) % 2]);
        // Fit for PD work, as the cables of a field database are: voltage, length, both
        // stations and a type (the segments' built-in piece gives the velocity).
        cable->SetType(Cables::Entities::Enumerations::ThreeSingleCore);
        cables.push_back(cable);
        if (int(ratings.size()) < sizes.ratings) {
            auto rating = std::make_shared<Rating>();
            rating->SetCableID(cable->Id());
            rating->SetMeasureTime(start.addDays(c % 1500));
            ratings.push_back(rating);
        }
        double cableLength = 0.0;
        for (int p = 0; p < sizes.phasesPerCable; ++p) {
            auto phase = std::make_shared<Phase>();
            phase->SetCableId(cable->Id());
            phase->SetIndex(unsigned(p));
            phases.push_back(phase);
            for (int s = 0; s < sizes.segmentsPerPhase; ++s) {
                auto segment = std::make_shared<Segment>();
                segment->SetPhaseId(phase->Id());
                segment->SetDetailId(Db::SegmentDescriptionEntity::UnknownCablePieceId);
                segment->SetIndex(unsigned(s));
                segment->SetName(QStringLiteral("S%1").arg(s + 1));
                const double piece = length(random);
                segment->SetLength(piece);
                if (p == 0)
                    cableLength += piece;
                segments.push_back(segment);
            }
        }
        cable->SetLength(cableLength);
    }

    std::vector<std::shared_ptr<PdTask>> tasks;
    for (int t = 0; t < sizes.tasks; ++t) {
        auto task = std::make_shared<PdTask>();
        const QDateTime created = start.addSecs(qint64(t) * 7 * 3600);
        if (!cables.empty())
            task->SetCableId(cables[std::size_t(t) % cables.size()]->Id());
        if (!stations.empty())
            task->SetStationId(stations[std::size_t(t) % stations.size()]->Id());
        task->SetCreationDate(created);
        task->SetTester(QStringLiteral("Tester %1").arg(t % 12 + 1));
        task->SetPath(
            QStringLiteral("Task_%1_%2")
                .arg(created.toString(QStringLiteral("yyyyMMdd-hhmmss")),
                     QString::number(t, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
        task->SetComment(QStringLiteral("Routine diagnosis after repair work"));
        task->SetDevices({QStringLiteral("Corvane PD 2")});
        tasks.push_back(task);
        // The task's own rating: tasks carry the rating of their measurement.
        if (int(ratings.size()) < sizes.ratings) {
            auto rating = std::make_shared<Rating>();
            rating->SetTaskID(task->Id());
            rating->SetMeasureTime(created);
            rating->SetComment(QStringLiteral("PD level within limits"));
            ratings.push_back(rating);
        }
    }

    if (!cableUnit->Stations()->Insert(stations) || !cableUnit->Cables()->Insert(cables) ||
        !cableUnit->Phases()->Insert(phases) || !cableUnit->Segments()->Insert(segments) ||
        !cableUnit->Ratings()->Insert(ratings) || !pdUnit->Tasks()->Insert(tasks))
        return false;

    std::uniform_int_distribution<int> fileSize(sizes.fileBytesMin,
                                                qMax(sizes.fileBytesMin, sizes.fileBytesMax));
    constexpr int Batch = 100;
    const int reportCount = tasks.empty() ? 0 : sizes.reports;
    for (int first = 0; first < reportCount; first += Batch) {
        std::vector<std::shared_ptr<PdReport>> reports;
        std::vector<std::shared_ptr<PdFile>> files;
        for (int r = first; r < qMin(reportCount, first + Batch); ++r) {
            auto report = std::make_shared<PdReport>();
            const auto& task = tasks[std::size_t(r) % tasks.size()];
            report->SetTaskId(task->Id());
            report->SetCreationTimestamp(task->CreationDate().addSecs(3600 + r % 2 * 600));
            report->SetRecommentation(QStringLiteral("No action needed"));
            reports.push_back(report);
            auto file = std::make_shared<PdFile>();
            file->SetReportId(report->Id());
            file->SetFileName(QStringLiteral("Report_%1.pdf").arg(r + 1, 5, 10, QLatin1Char('0')));
            file->SetData(pdfBytes(fileSize(random), random));
            files.push_back(file);
            if (contents) {
                contents->reportIds.push_back(report->Id());
                contents->fileNames.push_back(file->FileName());
                contents->fileBytes += file->Data().size();
            }
        }
        if (!pdUnit->Reports()->Insert(reports) || !pdUnit->Files()->Insert(files))
            return false;
    }
    return true;
}

} // namespace LargeDatabase
