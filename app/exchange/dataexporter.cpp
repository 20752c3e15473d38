#include "exchange/dataexporter.h"

#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"

DataExporter::DataExporter(QObject* parent)
    : QObject(parent)
{}

DataExporter::~DataExporter() = default;

void DataExporter::setContext(ExportContext* context)
{
    if (m_context && m_context->session())
        disconnect(m_context->session(), nullptr, this, nullptr);
    if (context != m_context.get())
        m_context.reset(context);
    if (m_context && m_context->session())
        connect(m_context->session(), &DataExportSession::exportFinished, this,
                &DataExporter::exportFinished);
}

DataExportSession* DataExporter::session() const
{
    return m_context ? m_context->session() : nullptr;
}
