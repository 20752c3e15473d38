/*
 * Reads and updates report files with or without their PDF bytes. One flag decides both which
 * column is left out and which length is computed in its place, so both helpers must get the same
 * value. GetAll and ReadAhead build their arguments through these helpers, which lets a select
 * match the read started ahead of it. Update splits the records by whether their bytes are loaded.
 */
#include "recordstore/pdfilerepository.h"

#include "recordstore/connection.h"

#include "tablemapping.h"

#include <QStringList>

namespace RecordStore::Repositories {

namespace {
const QString DataColumn = QStringLiteral("data");

QStringList skipped(bool withData)
{
    return withData ? QStringList() : QStringList{DataColumn};
}

std::vector<Database::TableGateway::Computed> computed(bool withData)
{
    if (withData)
        return {};
    // Both engines give a blob's length in bytes without handing the bytes over.
    return {{QStringLiteral("length(data)"),
             [](Ferra::Entities::Entity& record, const QVariant& value) {
                 static_cast<PD::Entities::PdFile&>(record).SetDataNotLoaded(value.toLongLong());
             }}};
}
// Keeps the statement's list of bound values within what every engine accepts.
constexpr std::size_t IdsPerQuery = 500;
} // namespace

QHash<QUuid, PdFileRepository::Pointer> PdFileRepository::GetAll(bool withData, bool* ok) const
{
    return typed(
        m_gateway->select(ok, QString(), QVariantList(), skipped(withData), computed(withData)));
}

void PdFileRepository::ReadAhead(bool withData) const
{
    m_gateway->readAhead(skipped(withData), computed(withData));
}

QHash<QUuid, PdFileRepository::Pointer>
PdFileRepository::GetByReportId(const std::vector<QUuid>& reportIds, bool withData, bool* ok) const
{
    QHash<QUuid, Pointer> result;
    if (ok)
        *ok = true;
    // With 1200 ids the queries take 500, 500 and 200 of them. No ids means no query and an empty,
    // successful result.
    for (std::size_t start = 0; start < reportIds.size(); start += IdsPerQuery) {
        const std::size_t end = std::min(reportIds.size(), start + IdsPerQuery);
        QStringList marks;
        QVariantList values;
        for (std::size_t i = start; i < end; ++i) {
            marks.append(QStringLiteral("?"));
            values.append(Database::Values::toColumn(reportIds[i]));
        }
        bool readOk = false;
        const auto part = typed(m_gateway->select(
            &readOk, QStringLiteral("report_id IN (%1)").arg(marks.join(QLatin1String(", "))),
            values, skipped(withData), computed(withData)));
        // One failed batch drops those already read, so a caller does not take part of the files
        // for the whole.
        if (!readOk) {
            if (ok)
                *ok = false;
            return {};
        }
        // Keyed by record id: a report id given in two batches still leaves each file here once.
        result.insert(part);
    }
    return result;
}

bool PdFileRepository::Update(const Records& records) const
{
    Records whole;
    std::vector<Database::TableGateway::EntityPointer> withoutData;
    for (const Pointer& record : records) {
        if (record && !record->IsDataLoaded())
            withoutData.push_back(record);
        else
            whole.push_back(record);
    }
    if (withoutData.empty())
        return m_gateway->update(untyped(whole));
    // Both updates share one transaction, so either both groups are stored or neither is.
    const auto& connection = m_gateway->connection();
    if (!connection->beginTransaction()) {
        connection->endTransaction(false);
        return false;
    }
    const bool success =
        m_gateway->update(untyped(whole)) && m_gateway->update(withoutData, {DataColumn});
    // The end comes first in the condition because it must also run after a failed update.
    return connection->endTransaction(success) && success;
}

} // namespace RecordStore::Repositories
