/*
 * Declares a button that carries a fixed index and a title kept apart from the button's text, and
 * signals when it becomes or stops being selected.
 */
#pragma once

#include "ui/kit/pushbutton.h"

#include <QSize>

// One large icon button of the start menu, for one workflow entry.
class StartMenuItem : public PushButton
{
    Q_OBJECT
public:
    // StartMenu sorts by these values and builds icon paths from them: 3 comes fourth in the row
    // and loads :/startmenu/3.png, so renumbering means renaming images too.
    enum Index
    {
        IndexInvalid = -1,
        IndexMeasurementTask = 0,
        IndexCalibration = 1,
        IndexSensitivityCheck = 2,
        IndexMeasuremnet = 3,
        IndexReport = 4,
        IndexPinPointing = 5,
        IndexCableDb = 6,
        IndexSettings = 7,
        IndexCount = 8,
    };
    Q_ENUM(Index)

    StartMenuItem(Index index, const QString& iconPath, const QSize& iconSize,
                  QWidget* parent = nullptr);

    Index index() const { return m_index; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);

signals:
    void selected();
    void deselected();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const Index m_index;
    QString m_title;
};
