#pragma once

#include <QSharedPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Cable;
class CableNode;
class CableViewModel;
class DataImporter;
class QVBoxLayout;
class Station;

namespace Ui {
class CableInfoWidget;
}

// One cable of an import on the cable page: its number, operating voltage and station names and
// cities, correctable before it is imported; whether it is imported at all and, for a cable
// stored in another version, which version is kept.
class CableInfoWidget : public QWidget
{
    Q_OBJECT
public:
    enum ImportMode
    {
        Referenced = 0,
        Imported = 1,
        ReplaceNeeded = 2,
        Unset = 3
    };
    Q_ENUM(ImportMode)

    explicit CableInfoWidget(DataImporter* importer, QWidget* parent = nullptr);
    ~CableInfoWidget() override;

    void setCable(Cable* cable);
    void setCableNode(const QSharedPointer<CableNode>& node);
    void setImportMode(ImportMode mode);
    void setImportChecked(bool checked);

    ImportMode importMode() const { return m_mode; }
    // Whether every field holds an acceptable value, as the fields show it; kept until a field,
    // the cable or the mode changes.
    bool isComplete() const;
    QString cableNumberText() const;
    // Checks the number again, which another cable's number may have made taken or free.
    void checkCableNumber();
    bool isCableNumberEmpty() const;
    bool differsFromDatabase() const;
    bool isImportChecked() const { return m_importChecked; }
    bool isImportVersionChosen() const;
    bool isReferenced() const { return m_mode == Referenced; }
    bool isReplaceNeeded() const { return m_mode == ReplaceNeeded; }
    QVBoxLayout* groupLayout() const { return m_group; }
    void setGroupLayout(QVBoxLayout* layout) { m_group = layout; }
    QUuid compareId() const { return m_compareId; }

    // What a widget made now for the cable would answer before the operator changes a field:
    // whether its fields hold acceptable values, and whether the source's version differs from
    // the stored one. The page judges the cables it has made no widget for yet by these.
    static bool isCableComplete(Cable* cable, ImportMode mode);
    static bool cableDiffers(const Cable* cable, DataImporter* importer,
                             const QSharedPointer<CableNode>& node);
    // The operating voltage (volts peak) as its field shows it, in kV rms.
    static QString voltageText(qreal operationVoltage);

signals:
    void completeChanged();
    void operationVoltageChanged(qreal voltage);
    void importToggled(bool import);
    void overwriteToggled();

public slots:
    void onImportToggled(bool import);
    void onOverwriteChanged();
    void onCableChanged();
    void onOperationVoltageChanged(qreal operationVoltage);
    void onOperationVoltageChanged(const QString& voltageString);
    void onStationAChanged(const QString& newLocation);
    void onStationBChanged(const QString& newLocation);
    void onCityAChanged(const QString& newCity);
    void onCityBChanged(const QString& newCity);
    void onCablePreviewClicked();

private:
    void updateDiffers();
    // The edit of one end's station, when the cable has that station.
    void editStation(bool endA, void (Station::*setter)(const QString&), const QString& text);
    void applyValidators();

    std::unique_ptr<Ui::CableInfoWidget> m_form;
    CableViewModel* m_cableModel = nullptr;
    DataImporter* m_importer = nullptr;
    QSharedPointer<CableNode> m_node;
    ImportMode m_mode = Unset;
    bool m_importChecked = true;
    bool m_differs = false;
    bool m_takingTypedVoltage = false;
    // What isComplete answered: 1 complete, 0 not, -1 to be looked at again.
    mutable int m_complete = -1;
    QUuid m_compareId;
    QVBoxLayout* m_group = nullptr;
};
