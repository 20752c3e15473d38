#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

// One lamp: its whole area green while on, red while off.
class StateLed_v2 : public QWidget
{
    Q_OBJECT
public:
    explicit StateLed_v2(const QString& toolTip, QWidget* parent = nullptr);

    bool state() const { return m_state; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

public slots:
    void onState(bool newState);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_state = false;
};

// A strip of lamps driven by one state word: lamp i is on while bit i is set. Left to right
// when horizontal, else bottom to top (lamp 0 lowest), optionally after a caption.
class StateLedWidget_v2 : public QWidget
{
    Q_OBJECT
public:
    StateLedWidget_v2(int count, bool horizontal, const QString& text,
                      const QStringList& lampToolTips, bool showLabel, QWidget* parent = nullptr);

    quint32 state() const { return m_state; }
    const QList<StateLed_v2*>& lamps() const { return m_lamps; }

public slots:
    void onState(quint32 newState);

private:
    quint32 m_state = 0;
    QList<StateLed_v2*> m_lamps;
};
