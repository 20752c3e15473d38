#include "pages/corvanebasewidget.h"

#include "common/parameterhandler.h"

CorvaneBaseWidget::CorvaneBaseWidget(ParameterHandler* parameterHandler, QWidget* parent)
    : QWidget(parent)
    , parameterHandler(parameterHandler)
    , connectedText(tr("Connected"))
    , notConnectedText(tr("Not connected"))
{
    // The page is the receiving context: a store that reports from the protocol thread reaches
    // the page in the GUI thread.
    if (parameterHandler) {
        connect(parameterHandler,
                QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
                &CorvaneBaseWidget::onParameterStatusChanged);
    }
}

CorvaneBaseWidget::~CorvaneBaseWidget() = default;

void CorvaneBaseWidget::refreshParameters()
{
    for (int id = 1000; id <= 1161; ++id)
        onParameterStatusChanged(id, 0);
}
