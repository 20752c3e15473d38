#include "exchange/dataimporter.h"

#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"

DataImporter::DataImporter(QObject* parent)
    : QObject(parent)
{}

DataImporter::~DataImporter() = default;

void DataImporter::setContext(ImportContext* context)
{
    if (m_context && m_context->session)
        disconnect(m_context->session, nullptr, this, nullptr);
    if (context != m_context.get())
        m_context.reset(context);
    emit importContextChanged();
}
