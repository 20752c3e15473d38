/*
 * Holds a report template as a JSON object and gives typed access to its entries. Getters go
 * through value(), which turns a key number into a name and falls back to a built-in default, so
 * an object with missing entries stays usable. Setters end in setValue(), which signals real
 * changes. Loading replaces the object and remembers a file that could not be read, and saving
 * refuses to overwrite that file. Changes stay in memory until save() is called.
 */
#include "reports/reporttemplate.h"

#include "core/globalconfiguration.h"
#include "data/filecopy.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

const char Tag[] = "[ReportTemplate]:";

// The position in this table is the key number that getKey() looks up, so the order must match the
// key constants. The spellings are part of the file format: after a rename, entries in existing
// files would no longer be found, their defaults would apply, and doClean() would drop them at the
// next save.
const char* const KeyNames[] = {
    "TemplateVersion",
    "TemplateName",
    "Address",
    "LogoBase64",
    "CableData",
    "CablePlan",
    "JointPlan",
    "Recommendation",
    "IceTables",
    "PhaseCalibration",
    "PRPD",
    "LocalizationDiagrams",
    "TestingComments",
    "MappingTable",
    "ChargeVoltageTable",
    "MappingEventFilterClass",
    "CustomText",
    "Flags",
    "TemplateType",
    "VwdPlots",
    "ImageDpi",
    "Histogram",
    "ImportantPostions",
    "KeyCablePlanForMapping",
    "Rating",
    "LeakCurrentPlots",
};

const QString Version10 = QStringLiteral("1.0");

QString defaultAddress()
{
    return QStringLiteral("Company name\nStreet and number\nPostcode and town\nCountry");
}

QString defaultLogo()
{
    // The resource is read and encoded once, at the first call; later calls share the text. It
    // stays empty when the resource cannot be opened.
    static const QString logo = [] {
        QFile file(QStringLiteral(":/reports/defaultlogo.png"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toBase64())
                                              : QString();
    }();
    return logo;
}

QJsonObject phaseObject(std::initializer_list<int> phases)
{
    // Phases become text keys, so {0, 1, 2} gives {"0": true, "1": true, "2": true}. A phase that
    // is not listed counts as off in phaseValue().
    QJsonObject object;
    for (int phase : phases)
        object.insert(QString::number(phase), true);
    return object;
}

// Keys that are row or block numbers come back in numeric order; a file written by hand may
// hold other keys, which follow in text order.
QStringList numericOrder(const QJsonObject& object)
{
    // QJsonObject hands its keys out in text order, where "10" comes before "2".
    QStringList keys = object.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        bool aNumber = false;
        bool bNumber = false;
        const qlonglong aValue = a.toLongLong(&aNumber);
        const qlonglong bValue = b.toLongLong(&bNumber);
        if (aNumber != bNumber)
            return aNumber;
        if (aNumber && aValue != bValue)
            return aValue < bValue;
        // Reached by two texts, or by two spellings of one number: "01" and "1" have equal values,
        // so the text decides and "01" comes first.
        return a < b;
    });
    return keys;
}

bool isWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The bound keeps the later cast to int within range: 150.0 passes, while 2.5 and 3000000000
    // do not.
    return std::isfinite(number) && std::floor(number) == number &&
           std::fabs(number) <= 2147483647.0;
}

} // namespace

ReportTemplate::ReportTemplate()
{
    // Only the version is stored; every other entry is answered by defaultValue() until it is set.
    m_object.insert(getKey(KeyTemplateVersion, Version10, false), Version10);
    setFileName(QString());
}

ReportTemplate::ReportTemplate(const QString& path)
{
    setFileName(path);
    // When loading fails the object stays empty, so the getters answer with the defaults.
    load();
}

ReportTemplate::ReportTemplate(const QJsonObject& object)
    : m_object(object)
{
    setFileName(QString());
}

// Builds an independent template with a file name of its own. Entries are read through
// source.value(), so what the source leaves to a default is written out explicitly in the copy.
ReportTemplate::ReportTemplate(const ReportTemplate& source, const QString& suffix)
{
    setFileName(QString());
    setValue(KeyTemplateVersion, Version10);
    for (int key = 0; key <= LastKey; ++key) {
        if (!getKey(key, stringValue(KeyTemplateVersion), false).isEmpty())
            setValue(key, source.value(key));
    }
    // Must follow the loop, which would otherwise overwrite it with the source's flags. Without
    // bit 32 the copied flags are replaced: 7 becomes 15, while 40 (32 + 8) is kept.
    if (!(intValue(KeyFlags) & 32))
        setValue(KeyFlags, 15);
    setTemplateName(templateName() + suffix);
}

ReportTemplate::~ReportTemplate() = default;

ReportTemplate* ReportTemplate::createDefaultTemplate()
{
    // The caller owns the returned object. Its path is a Qt resource, which can be read but not
    // written, so it cannot be saved under that name.
    return new ReportTemplate(QStringLiteral(":/reports/DefaultTemplate.kelt"));
}

ReportTemplate* ReportTemplate::createCsvTemplate()
{
    return new ReportTemplate(QStringLiteral(":/reports/CsvTemplate.kelt"));
}

// Gives the entry name of a key, or an empty string when the version does not know it. Callers
// that merely probe for a key pass false for `warn` to keep the log quiet.
QString ReportTemplate::getKey(int key, const QString& version, bool warn)
{
    // The version entry has the same name whatever the version, because it has to be found before
    // the version is known.
    if (key == KeyTemplateVersion)
        return QString::fromLatin1(KeyNames[0]);
    if (version == Version10 && key >= 1 && key <= LastKey)
        return QString::fromLatin1(KeyNames[key]);
    if (warn) {
        qWarning() << Tag << "Unkown Key" << key << "in Version" << version << ". File:" << __FILE__
                   << "Function:"
                   << "ReportTemplate::getKey";
    }
    return QString();
}

QJsonValue ReportTemplate::value(int key) const
{
    // The version key is looked up with a fixed version: asking stringValue() for it would come
    // back here and recurse without end.
    const QString name = key == KeyTemplateVersion
                             ? getKey(KeyTemplateVersion, Version10, true)
                             : getKey(key, stringValue(KeyTemplateVersion), true);
    // An entry that is present wins even when it is null or of the wrong type; the typed getters
    // deal with that.
    if (!name.isEmpty() && m_object.contains(name))
        return m_object.value(name);
    return defaultValue(key);
}

QJsonValue ReportTemplate::defaultValue(int key)
{
    switch (key) {
    case KeyTemplateVersion:
        return Version10;
    case KeyTemplateName:
        return QStringLiteral("New Template");
    case KeyAddress:
        return defaultAddress();
    case KeyLogoBase64:
        return defaultLogo();
    case KeyCableData:
    case KeyCablePlan:
    case KeyJointPlan:
    case KeyRecommendation:
    case KeyIceTables:
    case KeyLocalizationDiagrams:
    case KeyVwdPlots:
    case KeyHistogram:
    case KeyImportantPostions:
    case KeyKeyCablePlanForMapping:
    case KeyRating:
    case KeyLeakCurrentPlots:
        return true;
    case KeyPhaseCalibration:
        return phaseObject({0, 1, 2, 1000});
    case KeyPrpd:
        return phaseObject({0, 1, 2});
    case KeyTestingComments:
        return QString();
    case KeyMappingTable:
        // Null converts to an empty object, so rowTable() gives no rows.
        return QJsonValue::Null;
    case KeyChargeVoltageTable:
    case KeyCustomText:
        return QJsonObject();
    case KeyMappingEventFilterClass:
        return 36;
    case KeyFlags:
        return 15;
    case KeyTemplateType:
        return 0;
    case KeyImageDpi:
        return 100;
    default:
        return QJsonObject();
    }
}

// True means that the object changed. An unknown key and an equal value both give false and send
// no signal, so false is not by itself an error.
bool ReportTemplate::setValue(int key, const QJsonValue& value)
{
    const QString name = getKey(key, Version10, true);
    if (name.isEmpty())
        return false;
    // The comparison is with the stored entry, not with the default: turning on a missing entry
    // whose default is already true still stores it and signals a change.
    if (m_object.value(name) == value)
        return false;
    m_object.insert(name, value);
    emit changedProperties();
    return true;
}

QString ReportTemplate::stringValue(int key) const
{
    return value(key).toString();
}

bool ReportTemplate::boolValue(int key) const
{
    // The default applies to a missing entry only; a stored value that is no boolean, such as the
    // text "true", reads as false.
    return value(key).toBool(false);
}

int ReportTemplate::intValue(int key) const
{
    const QJsonValue stored = value(key);
    // Unlike boolValue(), a stored value of the wrong kind falls back to the default: an image
    // resolution of 150.0 gives 150, but 99.5 or "150" gives 100.
    return isWholeNumber(stored) ? static_cast<int>(stored.toDouble()) : defaultValue(key).toInt();
}

bool ReportTemplate::setBool(int key, bool on)
{
    return setValue(key, on);
}

QString ReportTemplate::templateName() const
{
    return stringValue(KeyTemplateName);
}

bool ReportTemplate::setTemplateName(const QString& name)
{
    return setValue(KeyTemplateName, name);
}

QString ReportTemplate::address() const
{
    return stringValue(KeyAddress);
}

bool ReportTemplate::setAddress(const QString& address)
{
    return setValue(KeyAddress, address);
}

QPixmap ReportTemplate::logo() const
{
    // A height of 0 leaves the height to the aspect ratio: a logo of 400 x 100 pixels comes out as
    // 200 x 50.
    return logoPixmap(KeyLogoBase64, 200, 0);
}

bool ReportTemplate::setLogo(const QPixmap& logo)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Stored at full size; scaling happens on reading. A null pixmap writes no bytes, and the
    // empty entry then reads as no logo rather than as the default one.
    logo.save(&buffer, "PNG");
    return setValue(KeyLogoBase64, QString::fromLatin1(bytes.toBase64()));
}

bool ReportTemplate::cableData() const
{
    return boolValue(KeyCableData);
}

bool ReportTemplate::setCableData(bool on)
{
    return setBool(KeyCableData, on);
}

bool ReportTemplate::cablePlan() const
{
    return boolValue(KeyCablePlan);
}

bool ReportTemplate::setCablePlan(bool on)
{
    return setBool(KeyCablePlan, on);
}

bool ReportTemplate::jointPlan() const
{
    return boolValue(KeyJointPlan);
}

bool ReportTemplate::setJointPlan(bool on)
{
    return setBool(KeyJointPlan, on);
}

bool ReportTemplate::recommendation() const
{
    return boolValue(KeyRecommendation);
}

bool ReportTemplate::setRecommendation(bool on)
{
    return setBool(KeyRecommendation, on);
}

bool ReportTemplate::iecTables() const
{
    return boolValue(KeyIceTables);
}

bool ReportTemplate::setIecTables(bool on)
{
    return setBool(KeyIceTables, on);
}

bool ReportTemplate::phaseValue(int key, int phase) const
{
    const QJsonObject phases = value(key).toObject();
    const QString name = QString::number(phase);
    return phases.contains(name) && phases.value(name).toBool(false);
}

bool ReportTemplate::setPhaseValue(int key, int phase, bool on)
{
    // Starts from value(), so the default phases are carried over: switching phase 1 off in a
    // template without a "PRPD" entry stores 0 and 2 as true and 1 as false.
    QJsonObject phases = value(key).toObject();
    phases.insert(QString::number(phase), on);
    return setValue(key, phases);
}

bool ReportTemplate::phaseCalibration(int phase) const
{
    return phaseValue(KeyPhaseCalibration, phase);
}

bool ReportTemplate::setPhaseCalibration(int phase, bool on)
{
    return setPhaseValue(KeyPhaseCalibration, phase, on);
}

bool ReportTemplate::prpd(int phase) const
{
    return phaseValue(KeyPrpd, phase);
}

bool ReportTemplate::setPrpd(int phase, bool on)
{
    return setPhaseValue(KeyPrpd, phase, on);
}

bool ReportTemplate::localizationDiagrams() const
{
    return boolValue(KeyLocalizationDiagrams);
}

bool ReportTemplate::setLocalizationDiagrams(bool on)
{
    return setBool(KeyLocalizationDiagrams, on);
}

QString ReportTemplate::testingComments() const
{
    return stringValue(KeyTestingComments);
}

bool ReportTemplate::setTestingComments(const QString& comments)
{
    return setValue(KeyTestingComments, comments);
}

// The row keys serve for sorting only and are then dropped: rows stored as "2" and "10" become
// list entries 0 and 1. A row that is no object gives an empty row, and a cell that is no number
// gives 0.0.
QList<ReportTemplate::Row> ReportTemplate::rowTable(int key) const
{
    QList<Row> rows;
    const QJsonObject table = value(key).toObject();
    for (const QString& rowKey : numericOrder(table)) {
        Row row;
        const QJsonObject cells = table.value(rowKey).toObject();
        for (auto cell = cells.constBegin(); cell != cells.constEnd(); ++cell)
            row.insert(cell.key().toInt(), cell.value().toDouble(0.0));
        rows.append(row);
    }
    return rows;
}

bool ReportTemplate::setRowTable(int key, const QList<Row>& rows)
{
    // Built from scratch, so the new table replaces the old one whole and its rows are numbered
    // from "0" without gaps.
    QJsonObject table;
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject cells;
        for (auto cell = rows.at(i).constBegin(); cell != rows.at(i).constEnd(); ++cell)
            cells.insert(QString::number(cell.key()), cell.value());
        table.insert(QString::number(i), cells);
    }
    return setValue(key, table);
}

QList<ReportTemplate::Row> ReportTemplate::mappingTable() const
{
    return rowTable(KeyMappingTable);
}

bool ReportTemplate::setMappingTable(const QList<Row>& rows)
{
    return setRowTable(KeyMappingTable, rows);
}

QList<ReportTemplate::Row> ReportTemplate::chargeVoltageTable() const
{
    return rowTable(KeyChargeVoltageTable);
}

bool ReportTemplate::setChargeVoltageTable(const QList<Row>& rows)
{
    return setRowTable(KeyChargeVoltageTable, rows);
}

int ReportTemplate::mappingEventFilterClass() const
{
    return intValue(KeyMappingEventFilterClass);
}

bool ReportTemplate::setMappingEventFilterClass(int filter)
{
    return setValue(KeyMappingEventFilterClass, filter);
}

QList<ReportTemplate::TextBlock> ReportTemplate::customTexts() const
{
    QList<TextBlock> blocks;
    const QJsonObject texts = value(KeyCustomText).toObject();
    for (const QString& blockKey : numericOrder(texts)) {
        TextBlock block;
        const QJsonObject cells = texts.value(blockKey).toObject();
        for (auto cell = cells.constBegin(); cell != cells.constEnd(); ++cell) {
            const int number = cell.key().toInt();
            // Cell 2 of a block is a boolean and the other cells are text; setCustomTexts() makes
            // the same split, so the two must change together.
            if (number == 2)
                block.insert(number, cell.value().toBool(false));
            else
                block.insert(number, cell.value().toString());
        }
        blocks.append(block);
    }
    return blocks;
}

bool ReportTemplate::setCustomTexts(const QList<TextBlock>& blocks)
{
    // Blocks are renumbered by their place in the list, which is the order customTexts() gives
    // back.
    QJsonObject texts;
    for (int i = 0; i < blocks.size(); ++i) {
        QJsonObject cells;
        for (auto cell = blocks.at(i).constBegin(); cell != blocks.at(i).constEnd(); ++cell) {
            if (cell.key() == 2)
                cells.insert(QString::number(cell.key()), cell.value().toBool());
            else
                cells.insert(QString::number(cell.key()), cell.value().toString());
        }
        texts.insert(QString::number(i), cells);
    }
    return setValue(KeyCustomText, texts);
}

bool ReportTemplate::testFlag(int mask) const
{
    const int flags = intValue(KeyFlags);
    // A mask of 0 asks whether no flag is set; the test below would be true for it whatever the
    // flags.
    if (mask == 0)
        return flags == 0;
    // All bits of the mask must be set: with flags 15, mask 5 gives true, and mask 33 gives false
    // because bit 32 is missing.
    return (flags & mask) == mask;
}

int ReportTemplate::templateType() const
{
    return intValue(KeyTemplateType);
}

bool ReportTemplate::vwdPlots() const
{
    return boolValue(KeyVwdPlots);
}

bool ReportTemplate::setVwdPlots(bool on)
{
    return setBool(KeyVwdPlots, on);
}

int ReportTemplate::imageDpi() const
{
    return intValue(KeyImageDpi);
}

bool ReportTemplate::setImageDpi(int dpi)
{
    return setValue(KeyImageDpi, dpi);
}

bool ReportTemplate::histogram() const
{
    return boolValue(KeyHistogram);
}

bool ReportTemplate::setHistogram(bool on)
{
    return setBool(KeyHistogram, on);
}

bool ReportTemplate::importantPositions() const
{
    return boolValue(KeyImportantPostions);
}

bool ReportTemplate::setImportantPositions(bool on)
{
    return setBool(KeyImportantPostions, on);
}

bool ReportTemplate::keyCablePlanForMapping() const
{
    return boolValue(KeyKeyCablePlanForMapping);
}

bool ReportTemplate::setKeyCablePlanForMapping(bool on)
{
    return setBool(KeyKeyCablePlanForMapping, on);
}

bool ReportTemplate::rating() const
{
    return boolValue(KeyRating);
}

bool ReportTemplate::setRating(bool on)
{
    return setBool(KeyRating, on);
}

bool ReportTemplate::leakCurrentPlots() const
{
    return boolValue(KeyLeakCurrentPlots);
}

bool ReportTemplate::setLeakCurrentPlots(bool on)
{
    return setBool(KeyLeakCurrentPlots, on);
}

// Decodes the Base64 image under the key and scales it. With both sizes 0 or less it keeps its own
// size, with one positive size the other follows the aspect ratio, and with two it is stretched to
// fit exactly. Empty, oversized or undecodable content gives a null pixmap.
QPixmap ReportTemplate::logoPixmap(int key, int width, int height) const
{
    const QString text = stringValue(key);
    if (text.isEmpty())
        return QPixmap();
    QByteArray bytes = QByteArray::fromBase64(text.toUtf8());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The file is untrusted: a small file may declare an image that would not fit in memory.
    const QSize declared = reader.size();
    // A side of exactly MaxLogoSide is still accepted. An image whose size cannot be told without
    // decoding it is refused as well, without a warning.
    if (!declared.isValid() || declared.width() > MaxLogoSide || declared.height() > MaxLogoSide) {
        if (declared.isValid())
            qWarning() << Tag << "Logo of" << declared.width() << "x" << declared.height()
                       << "pixels is too large, not shown";
        return QPixmap();
    }
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    if (width <= 0 && height <= 0)
        return pixmap;
    if (width <= 0)
        return pixmap.scaledToHeight(height, Qt::FastTransformation);
    if (height <= 0)
        return pixmap.scaledToWidth(width, Qt::FastTransformation);
    return pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool ReportTemplate::load()
{
    // Cleared first, so that nothing of an earlier load survives a failed one.
    m_object = QJsonObject();
    m_loadError.clear();
    m_failedFile.clear();
    const QString path = m_file.fileName();
    const qint64 size = QFileInfo(path).size();
    QByteArray text;
    if (size > MaxFileSize) {
        m_loadError = tr("The file is too large to be a template (%1 bytes)").arg(size);
        qWarning() << Tag << "Template file" << path << "holds" << size << "bytes, more than"
                   << MaxFileSize << "- not read";
    } else if (m_file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The read has its own bound, since the file may have grown after its size was taken.
        text = m_file.read(MaxFileSize + 1);
        m_file.close();
    }
    if (m_loadError.isEmpty()) {
        QJsonParseError error;
        // A file that could not be opened arrives here as empty text, which is a parse error, and
        // so takes the same failure path as malformed JSON.
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError) {
            m_loadError = error.errorString();
        } else if (!document.isObject()) {
            m_loadError = tr("The file holds no JSON object");
        } else {
            m_object = document.object();
            return true;
        }
        qWarning() << Tag << "JSON Parse Error" << m_loadError << "inside File" << path;
    }
    // Remembered as an absolute path, so save() recognises the file however its path is written.
    m_failedFile = QFileInfo(path).absoluteFilePath();
    return true;
}

bool ReportTemplate::save()
{
    doClean();
    const QString path = m_file.fileName();
    // Keeps the defaults of a failed load from replacing a file whose content may still matter.
    // The refusal holds for that path alone: another file name, or a file that no longer exists,
    // can be written.
    if (!m_failedFile.isEmpty() && QFileInfo(path).absoluteFilePath() == m_failedFile &&
        QFileInfo::exists(path)) {
        qWarning() << Tag << "Template file" << path
                   << "could not be read as a template, it is not overwritten";
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so each failure below
    // leaves the previous file as it was. It does not create a missing folder; open() fails then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << Tag << "Can't write template file" << path << file.errorString();
        return false;
    }
    const qint64 written = file.write(QJsonDocument(m_object).toJson(QJsonDocument::Indented));
    if (written <= 0 || !file.commit()) {
        qWarning() << Tag << "Can't write template file" << path << file.errorString();
        return false;
    }
    // The file now holds what was just written, so later saves to it are allowed again.
    m_failedFile.clear();
    return true;
}

// Drops entries whose names are not in the key table. They survive loading and still show in
// toJsonString() until a save removes them; no change signal is sent.
void ReportTemplate::doClean()
{
    QSet<QString> valid;
    for (int key = 0; key <= LastKey; ++key)
        valid.insert(getKey(key, Version10, false));
    // A separate list of the keys, because entries are removed from the object during the loop.
    const QStringList keys = m_object.keys();
    for (const QString& key : keys) {
        if (!valid.contains(key)) {
            qDebug() << Tag << "doClean removed key" << key;
            m_object.remove(key);
        }
    }
}

// Copies the file on disk, not the object in memory, so unsaved changes are not part of the copy.
bool ReportTemplate::copyTo(const QString& path) const
{
    const QString own = m_file.fileName();
    if (isSameFilePath(path, own))
        return false;
    // A template that was never saved has a file name but no file yet.
    if (!QFileInfo(own).isFile()) {
        qWarning() << Tag << "Template file" << own << "does not exist, nothing to copy to" << path;
        return false;
    }
    QString error;
    if (!copyFileReplacing(own, path, {}, &error)) {
        qWarning() << Tag << "Can't copy template file" << own << "to" << path << error;
        return false;
    }
    return true;
}

bool ReportTemplate::removeFile()
{
    // The entries in memory stay, so a later save() can write the file again.
    return m_file.remove();
}

// For an empty path it makes up a unique name in the template folder: a UUID without its four
// hyphens, 32 upper-case hexadecimal digits, plus the extension. Nothing is created on disk here.
void ReportTemplate::setFileName(const QString& path)
{
    if (!path.isEmpty()) {
        m_file.setFileName(path);
        return;
    }
    const QString name =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().remove(QLatin1Char('-')) +
        fileExtension();
    m_file.setFileName(QDir(templateDirectory()).filePath(name));
}

QString ReportTemplate::fileExtension()
{
    return QStringLiteral(".kelt");
}

QString ReportTemplate::templateDirectory()
{
    return QDir(GlobalConfiguration::instance()->dataPath())
        .absoluteFilePath(QStringLiteral("template"));
}

QString ReportTemplate::toJsonString() const
{
    // Holds the stored entries only; defaults that value() would supply do not appear.
    return QString::fromUtf8(QJsonDocument(m_object).toJson(QJsonDocument::Compact));
}
