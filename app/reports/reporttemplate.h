#pragma once

#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVariant>

// What a report contains and how it is produced, held as one JSON object; templates the operator
// keeps live as ".kelt" files in the "template" folder of the data folder. A report stores the
// template it was made with as the compact JSON text of that object.
class ReportTemplate : public QObject
{
    Q_OBJECT
public:
    enum Key
    {
        KeyTemplateVersion = 0,
        KeyTemplateName = 1,
        KeyAddress = 2,
        KeyLogoBase64 = 3,
        KeyCableData = 4,
        KeyCablePlan = 5,
        KeyJointPlan = 6,
        KeyRecommendation = 7,
        KeyIceTables = 8,
        KeyPhaseCalibration = 9,
        KeyPrpd = 10,
        KeyLocalizationDiagrams = 11,
        KeyTestingComments = 12,
        KeyMappingTable = 13,
        KeyChargeVoltageTable = 14,
        KeyMappingEventFilterClass = 15,
        KeyCustomText = 16,
        KeyFlags = 17,
        KeyTemplateType = 18,
        KeyVwdPlots = 19,
        KeyImageDpi = 20,
        KeyHistogram = 21,
        KeyImportantPostions = 22,
        KeyKeyCablePlanForMapping = 23,
        KeyRating = 24,
        KeyLeakCurrentPlots = 25,
        LastKey = KeyLeakCurrentPlots,
    };

    // Files larger than this are not read: a template is a few kilobytes plus its logo.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;
    // Logos whose declared size exceeds this on either side are not decoded.
    static constexpr int MaxLogoSide = 4096;

    using Row = QMap<int, double>;
    using TextBlock = QMap<int, QVariant>;

    // A new template holding only its version, under a generated file name.
    ReportTemplate();
    // The template of a ".kelt" file, read at once.
    explicit ReportTemplate(const QString& path);
    // The given object, taken as it is, under a generated file name.
    explicit ReportTemplate(const QJsonObject& object);
    // A clone of the source under a generated file name; the suffix is appended to the name.
    ReportTemplate(const ReportTemplate& source, const QString& suffix);
    ~ReportTemplate() override;

    static ReportTemplate* createDefaultTemplate();
    static ReportTemplate* createCsvTemplate();

    static QString getKey(int key, const QString& version, bool warn = true);
    QJsonValue value(int key) const;
    static QJsonValue defaultValue(int key);
    bool setValue(int key, const QJsonValue& value);
    QString stringValue(int key) const;

    QString templateName() const;
    bool setTemplateName(const QString& name);
    QString address() const;
    bool setAddress(const QString& address);
    QPixmap logo() const;
    bool setLogo(const QPixmap& logo);
    bool cableData() const;
    bool setCableData(bool on);
    bool cablePlan() const;
    bool setCablePlan(bool on);
    bool jointPlan() const;
    bool setJointPlan(bool on);
    bool recommendation() const;
    bool setRecommendation(bool on);
    bool iecTables() const;
    bool setIecTables(bool on);
    bool phaseCalibration(int phase) const;
    bool setPhaseCalibration(int phase, bool on);
    bool prpd(int phase) const;
    bool setPrpd(int phase, bool on);
    bool localizationDiagrams() const;
    bool setLocalizationDiagrams(bool on);
    QString testingComments() const;
    bool setTestingComments(const QString& comments);
    QList<Row> mappingTable() const;
    bool setMappingTable(const QList<Row>& rows);
    QList<Row> chargeVoltageTable() const;
    bool setChargeVoltageTable(const QList<Row>& rows);
    int mappingEventFilterClass() const;
    bool setMappingEventFilterClass(int filter);
    QList<TextBlock> customTexts() const;
    bool setCustomTexts(const QList<TextBlock>& blocks);
    bool testFlag(int mask) const;
    int templateType() const;
    bool vwdPlots() const;
    bool setVwdPlots(bool on);
    int imageDpi() const;
    bool setImageDpi(int dpi);
    bool histogram() const;
    bool setHistogram(bool on);
    bool importantPositions() const;
    bool setImportantPositions(bool on);
    bool keyCablePlanForMapping() const;
    bool setKeyCablePlanForMapping(bool on);
    bool rating() const;
    bool setRating(bool on);
    bool leakCurrentPlots() const;
    bool setLeakCurrentPlots(bool on);

    // The image stored as base64 under the key; null when empty, undecodable or too large.
    QPixmap logoPixmap(int key, int width, int height) const;

    // Reads the template file; a file that cannot be read as a template reads as all defaults
    // and leaves its reason in loadError.
    bool load();
    // Why the file did not read as a template; empty when it did.
    QString loadError() const { return m_loadError; }
    // Cleans and writes the template file; never over a file that failed to load.
    bool save();
    void doClean();
    // Exports the stored file; an existing destination is only replaced by a complete copy.
    bool copyTo(const QString& path) const;
    bool removeFile();
    void setFileName(const QString& path);
    QString fileName() const { return m_file.fileName(); }
    static QString fileExtension();
    static QString templateDirectory();

    QJsonObject jsonObject() const { return m_object; }
    QString toJsonString() const;

signals:
    void changedProperties();

private:
    bool boolValue(int key) const;
    // A stored value that is no whole number reads as the key's default.
    int intValue(int key) const;
    bool setBool(int key, bool on);
    bool phaseValue(int key, int phase) const;
    bool setPhaseValue(int key, int phase, bool on);
    QList<Row> rowTable(int key) const;
    bool setRowTable(int key, const QList<Row>& rows);

    QJsonObject m_object;
    QFile m_file;
    QString m_loadError;
    // The file that failed to load; a save never overwrites it.
    QString m_failedFile;
};
