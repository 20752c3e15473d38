#include "data/pathguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

PathGuard::Verdict refuse(const QString& reason)
{
    PathGuard::Verdict verdict;
    verdict.reason = reason;
    return verdict;
}

bool isStrictlyInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/')) && path.size() > folder.size() + 1;
}

bool looksAbsolute(const QString& path)
{
    // Drive letters and UNC names count as absolute on every system: a stored path made on
    // another machine must not be read relative to ours.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('\\')) ||
           drive.match(path).hasMatch();
}

// The canonical form of a path that may not exist yet: the deepest existing ancestor resolved,
// the rest appended. Empty when no ancestor exists.
QString canonicalOf(const QString& cleanedAbsolute)
{
    QString existing = cleanedAbsolute;
    QString rest;
    while (!existing.isEmpty()) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                return rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest;
            // A folder that went between the two looks (a task folder removed with its last
            // measurement on the worker) counts as not made yet; one that is still there but
            // cannot be resolved is refused.
            if (QFileInfo::exists(existing))
                return QString();
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QString();
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = existing.left(slash);
    }
    return QString();
}

// Removes the folder's entries, folders first, then the folder; stops at the first failure.
bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return QFile::remove(path);
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const bool removed = (entry.isDir() && !entry.isSymLink())
                                 ? removeTree(entry.absoluteFilePath())
                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            return false;
    }
    return QDir().rmdir(path);
}

// checkStored against the data folder as given and as resolved (empty when it does not exist).
PathGuard::Verdict judgeStored(const QString& dataFolder, const QString& dataCanonical,
                               const QString& relativePath)
{
    if (relativePath.trimmed().isEmpty())
        return refuse(QStringLiteral("the path is empty"));
    if (looksAbsolute(relativePath))
        return refuse(QStringLiteral("the path %1 is absolute").arg(relativePath));
    // Either separator ends a component.
    const QStringList parts =
        QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return refuse(QStringLiteral("the path %1 leaves its folder").arg(relativePath));

    if (dataCanonical.isEmpty())
        return refuse(QStringLiteral("the data folder %1 does not exist").arg(dataFolder));
    const QString joined = QDir::cleanPath(dataCanonical + QLatin1Char('/') + relativePath);
    if (!isStrictlyInside(joined, dataCanonical))
        return refuse(QStringLiteral("the path %1 is the data folder").arg(relativePath));

    // The entry itself may be a link; only its parent is resolved, so that the link is judged
    // where it lies and never by where it points. An entry right in the data folder (a task
    // folder) has the resolved data folder as its parent already.
    const QFileInfo entry(joined);
    const QString parent = entry.path();
    const QString parentCanonical = parent == dataCanonical ? dataCanonical : canonicalOf(parent);
    if (parentCanonical != dataCanonical && !isStrictlyInside(parentCanonical, dataCanonical))
        return refuse(QStringLiteral("the path %1 leads out of the data folder").arg(relativePath));

    PathGuard::Verdict verdict;
    verdict.isLink = entry.isSymLink();
    verdict.absolutePath = parentCanonical + QLatin1Char('/') + entry.fileName();
    verdict.allowed = true;
    return verdict;
}

} // namespace

PathGuard::Verdict PathGuard::checkStored(const QString& dataFolder, const QString& relativePath)
{
    return judgeStored(dataFolder, QFileInfo(dataFolder).canonicalFilePath(), relativePath);
}

QVector<PathGuard::Verdict> PathGuard::checkStoredEach(const QString& dataFolder,
                                                       const QStringList& relativePaths)
{
    const QString dataCanonical = QFileInfo(dataFolder).canonicalFilePath();
    QVector<Verdict> verdicts;
    verdicts.reserve(relativePaths.size());
    for (const QString& path : relativePaths)
        verdicts.append(judgeStored(dataFolder, dataCanonical, path));
    return verdicts;
}

PathGuard::Verdict PathGuard::checkRead(const QString& base, const QString& relativePath)
{
    Verdict verdict = checkStored(base, relativePath);
    if (!verdict.allowed)
        return verdict;
    // The entry and every missing component above it: a dangling link among them would be
    // followed wherever it points once something is opened or made there.
    QString existing = verdict.absolutePath;
    while (!QFileInfo::exists(existing)) {
        if (QFileInfo(existing).isSymLink())
            return refuse(
                QStringLiteral("the path %1 holds a link that leads nowhere").arg(relativePath));
        existing = QFileInfo(existing).path();
    }
    const QString baseCanonical = QFileInfo(base).canonicalFilePath();
    const QString resolved = canonicalOf(verdict.absolutePath);
    if (!isStrictlyInside(resolved, baseCanonical))
        return refuse(
            QStringLiteral("the path %1 leads out of its folder through a link").arg(relativePath));
    verdict.absolutePath = resolved;
    return verdict;
}

PathGuard::Verdict PathGuard::checkListed(const QString& dataFolder, const QString& absolutePath)
{
    if (absolutePath.isEmpty())
        return refuse(QStringLiteral("the path is empty"));
    const QString dataCanonical = QFileInfo(dataFolder).canonicalFilePath();
    if (dataCanonical.isEmpty())
        return refuse(QStringLiteral("the data folder %1 does not exist").arg(dataFolder));
    // Relative to the folder as given and as resolved: a listing may use either spelling.
    QString relative = QDir(dataFolder).relativeFilePath(absolutePath);
    if (relative.startsWith(QLatin1String("..")))
        relative = QDir(dataCanonical).relativeFilePath(absolutePath);
    return checkStored(dataFolder, relative);
}

PathGuard::Verdict PathGuard::checkMeasurement(const QString& dataFolder, const QString& taskPath,
                                               const QString& measurementPath)
{
    const Verdict task = checkStored(dataFolder, taskPath);
    if (!task.allowed)
        return task;
    Verdict measurement = checkStored(dataFolder, measurementPath);
    if (!measurement.allowed)
        return measurement;
    if (task.isLink || !isStrictlyInside(measurement.absolutePath, task.absolutePath))
        return refuse(QStringLiteral("the measurement path %1 is not inside its task folder %2")
                          .arg(measurementPath, taskPath));
    return measurement;
}

PathGuard::Verdict PathGuard::checkMeasurementFolder(const QString& dataFolder,
                                                     const QString& measurementPath)
{
    const Verdict stored = checkStored(dataFolder, measurementPath);
    if (!stored.allowed)
        return stored;
    const QString cleaned = QDir::cleanPath(measurementPath);
    const int slash = cleaned.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return refuse(
            QStringLiteral("the measurement path %1 names no task folder").arg(measurementPath));
    const Verdict verdict = checkMeasurement(dataFolder, cleaned.left(slash), measurementPath);
    if (verdict.allowed && verdict.isLink)
        return refuse(
            QStringLiteral("the measurement folder %1 is a symbolic link").arg(measurementPath));
    return verdict;
}

bool PathGuard::removeFolder(const Verdict& verdict)
{
    if (!verdict.allowed)
        return false;
    if (verdict.isLink)
        return QFile::remove(verdict.absolutePath);
    return removeTree(verdict.absolutePath);
}

bool PathGuard::makeFolder(const Verdict& verdict)
{
    return verdict.allowed && !verdict.isLink && QDir().mkpath(verdict.absolutePath);
}
