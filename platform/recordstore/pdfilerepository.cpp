#include "recordstore/pdfilerepository.h"

#include "tablemapping.h"

#include <QStringList>

namespace RecordStore::Repositories {

namespace {
QStringList skipped(bool withData)
{
    return withData ? QStringList() : QStringList{QStringLiteral("data")};
}
// Keeps the statement's list of bound values within what every engine accepts.
constexpr std::size_t IdsPerQuery = 500;
} // namespace

QHash<QUuid, PdFileRepository::Pointer> PdFileRepository::GetAll(bool withData, bool* ok) const
{
    return typed(m_gateway->select(ok, QString(), QVariantList(), skipped(withData)));
}

QHash<QUuid, PdFileRepository::Pointer>
PdFileRepository::GetByReportId(const std::vector<QUuid>& reportIds, bool withData, bool* ok) const
{
    QHash<QUuid, Pointer> result;
    if (ok)
        *ok = true;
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
            values, skipped(withData)));
        if (!readOk) {
            if (ok)
                *ok = false;
            return {};
        }
        result.insert(part);
    }
    return result;
}

} // namespace RecordStore::Repositories
