#pragma once

#include "recordstore/collection.h"

#include "pdmodel/pdfile.h"

namespace RecordStore::Repositories {

// The report files. The flag of the two file queries says whether the PDF bytes are read too;
// without them each record knows the size of its bytes, `GetById` reads them, and an update
// of such a record keeps the stored bytes.
class PdFileRepository : public Collection<PD::Entities::PdFile>
{
public:
    using Collection::Collection;
    using Collection::GetAll;
    using Collection::ReadAhead;

    QHash<QUuid, Pointer> GetAll(bool withData, bool* ok = nullptr) const;
    // For the next GetAll(withData).
    void ReadAhead(bool withData) const;
    QHash<QUuid, Pointer> GetByReportId(const std::vector<QUuid>& reportIds, bool withData,
                                        bool* ok = nullptr) const;
    bool Update(const Records& records) const override;
};

} // namespace RecordStore::Repositories
