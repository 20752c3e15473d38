/*
 * Loads a plugin and then looks beside its file for a translation in the configured locale. The
 * plugin comes first, and a missing translation costs no more than a warning, so it still runs
 * with its built-in texts. The translation step is static and needs just a path, so it also works
 * without a loader object.
 */
#include "core/pluginloader.h"

#include "core/globalconfiguration.h"
#include "core/localename.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTranslator>

PluginLoader::PluginLoader(const QString& fileName, QObject* parent)
    : QPluginLoader(fileName, parent)
{}

QObject* PluginLoader::instanceWithTranslation()
{
    // instance() loads the library if that has not happened yet, and returns null on failure with
    // the reason in errorString().
    QObject* root = instance();
    if (!root) {
        qWarning() << "Plugin:" << fileName() << "(" << errorString() << ")";
        return nullptr;
    }
    // The result is ignored on purpose: the plugin is usable without a translation.
    loadTranslation(fileName());
    return root;
}

bool PluginLoader::loadTranslation(const QString& pluginFilePath)
{
    const QString locale = GlobalConfiguration::instance()->locale();
    const QFileInfo pluginInfo(pluginFilePath);
    const QString folder = pluginInfo.absolutePath();
    const QString baseName = pluginInfo.baseName();

    // Debug builds append "d" and Unix builds prepend "lib" to the name the translation was
    // made for, so both are tried after the exact name.
    QStringList candidates{baseName};
    // "scoped" is looked up as "scoped" and then as "scope". A plugin whose real name ends in "d"
    // is still found first by its exact name.
    if (baseName.endsWith(QLatin1Char('d')))
        candidates.append(baseName.left(baseName.size() - 1));
    if (baseName.startsWith(QLatin1String("lib")))
        candidates.append(baseName.mid(3));

    QString translationPath;
    for (const QString& candidate : qAsConst(candidates)) {
        // Tested before a path is built from it. Leaving the loop keeps the path empty, so a
        // refused locale ends like a missing file.
        if (!isPlainLocaleName(locale))
            break;
        const QFileInfo file(folder + QLatin1Char('/') +
                             QStringLiteral("%1.%2.qm").arg(candidate, locale));
        if (file.exists()) {
            translationPath = file.absoluteFilePath();
            break;
        }
    }
    if (translationPath.isEmpty()) {
        qWarning() << "No translation file found for plugin " << pluginFilePath << "(" << locale
                   << ")";
        return false;
    }

    // Installed for the rest of the run: the plugin keeps the language it was loaded with.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QFileInfo translationFile(translationPath);
    if (!translator->load(translationFile.fileName(), translationFile.absolutePath())) {
        qWarning() << "Can't load translation file" << translationPath << "for plugin"
                   << pluginFilePath;
        // The application is the parent and would otherwise keep the useless translator until it
        // exits.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
