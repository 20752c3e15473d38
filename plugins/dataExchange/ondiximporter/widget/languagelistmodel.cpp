/*
 * Fills the model from a fixed set of locales. A locale passes through its BCP 47 name to
 * codecForLanguage(), and what that returns decides whether it gets a row.
 */
#include "widget/languagelistmodel.h"

#include <QLocale>
#include <QStandardItem>
#include <QStringList>

namespace OndixImporter {

LanguageListModel::LanguageListModel(QObject* parent)
    : QStandardItemModel(parent)
{
    const QStringList locales{QStringLiteral("en_GB"), QStringLiteral("de_DE"),
                              QStringLiteral("ru_RU"), QStringLiteral("zh_Hant"),
                              QStringLiteral("zh_CN")};
    for (const QString& name : locales) {
        const QLocale locale(name);
        const QString bcp47 = locale.bcp47Name();
        const QString codec = codecForLanguage(bcp47);
        // A locale without a codec is left out, so a row that exists has a codec name to offer.
        if (codec.isEmpty())
            continue;
        auto* item = new QStandardItem(locale.nativeLanguageName());
        item->setData(bcp47, BcpNameRole);
        item->setData(codec, CodecNameRole);
        appendRow(item);
    }
}

QString LanguageListModel::codecForLanguage(const QString& bcp47Name)
{
    // The names compared are Qt's shortened ones: the locale "de_DE" arrives here as "de".
    if (bcp47Name == QLatin1String("ru"))
        return QStringLiteral("CP1251");
    if (bcp47Name == QLatin1String("de") || bcp47Name == QLatin1String("en-GB"))
        return QStringLiteral("Latin1");
    if (bcp47Name == QLatin1String("zh-TW"))
        return QStringLiteral("Big5");
    if (bcp47Name == QLatin1String("zh"))
        return QStringLiteral("gb2312");
    return QString();
}

} // namespace OndixImporter
