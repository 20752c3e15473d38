#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

class Cable;

// One cable presented to a form. It keeps the cable's id, not the object, and looks the cable up
// in the cable registry at every access, so a cable that goes away reads as none.
class CableViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CableViewModel(QObject* parent = nullptr);

    // Follows another cable, or none; the same cable again changes nothing. A temporary cable
    // (one not registered yet) is held as the object itself.
    void setCable(Cable* cable, bool temporary);
    Cable* cable() const;
    QUuid cableId() const { return m_cableId; }
    bool isTemporary() const { return m_temporary; }

signals:
    // The cable, or one of its values, changed.
    void cableChanged();
    void cableIdChanged(const QUuid& cableId);

private:
    QUuid m_cableId;
    bool m_temporary = false;
    QPointer<Cable> m_temporaryCable;
};
