#pragma once

#include <QStandardItemModel>
#include <QString>

namespace OndixImporter {

// The languages in which the text of an oscillating-wave folder may be coded, each with its
// native name (display role), its BCP 47 name (BcpNameRole) and the text codec that reads it
// (CodecNameRole).
class LanguageListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Role
    {
        BcpNameRole = Qt::UserRole + 1,
        CodecNameRole = Qt::UserRole + 2
    };

    explicit LanguageListModel(QObject* parent = nullptr);

    // Empty for a language the folders are never coded in.
    static QString codecForLanguage(const QString& bcp47Name);
};

} // namespace OndixImporter
