#pragma once

#include "data/channelkey.h"
#include "data/parameterinfo.h"
#include "viewmodels/abstractviewmodel.h"

#include <QImage>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class ChannelPlot;
class ChannelPlotView;
class DataContainerObserver;
class ParameterView;

// One channel plot of the open report as the reporting screen shows it: its texts, its user data
// and a small rendered image. It follows the plot's parameters through shared parameter views, so
// a change made anywhere reaches the screen; every notification carries the view model's key.
class ChannelPlotViewModel : public AbstractViewModel
{
    Q_OBJECT
public:
    ChannelPlotViewModel(ChannelPlot* channelPlot, int key, QObject* parent = nullptr);
    ~ChannelPlotViewModel() override;

    int key() const;
    QString title() const { return m_title; }
    QString additionalTitle() const { return m_additionalTitle; }
    QString description() const { return m_description; }
    QVariant userData() const { return m_userData; }
    QImage image() const { return m_image; }
    // Null when the plot is gone.
    ChannelPlot* channelPlot() const;

signals:
    void additionalTitleChanged(QString additionalTitle, int key);
    void changed(int key);
    void descriptionChanged(QString description, int key);
    void imageChanged(int key);
    void titleChanged(QString title, int key);
    void userDataChanged(QVariant userData, int key);

public slots:
    void onParameterAdded(ParameterKey parameterKey);
    void onParameterRemove(ParameterKey parameterKey);
    void onAdditionalTitleViewChanged();
    void onChannelPlotViewChanged();
    void onDescriptionViewChanged();
    void onTitleViewChanged();
    void onUserDataChanged();

private:
    // Binds a text view unless one is bound already.
    void bindTextView(const ParameterKey& parameterKey, QSharedPointer<ParameterView>& view,
                      const char* name, void (ChannelPlotViewModel::*slot)());
    // Stores the text and announces it when it differs.
    void takeText(const QString& text, QString& stored,
                  void (ChannelPlotViewModel::*signal)(QString, int));
    QSharedPointer<ParameterView> makeView(const ParameterKey& parameterKey) const;
    // The semantic of the plot's parameter; -1 when the plot or the parameter is gone.
    int parameterSemantic(const ParameterKey& parameterKey) const;

    DataContainerObserver* m_observer;
    QVariant m_userData;
    QString m_title;
    QString m_additionalTitle;
    QString m_description;
    QImage m_image;
    QSharedPointer<ParameterView> m_titleView;
    QSharedPointer<ParameterView> m_additionalTitleView;
    QSharedPointer<ParameterView> m_descriptionView;
    QSharedPointer<ParameterView> m_userDataViewPtr;
    QSharedPointer<ChannelPlotView> m_channelPlotView;
};
