#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWizardPage;

// The subtitle of a wizard page whose text changes while the page is shown (a count of what is
// ticked). QWizardPage::setSubTitle has the wizard lay itself out again each time, with the
// whole page hidden and shown and every widget of it walked: a tick on a page of a few hundred
// tasks would cost tens of milliseconds. So the wizard is given the page's subtitle while the
// page is not shown, and once more when the page is first shown with a text the wizard has no
// place for yet; every later change while the page is shown goes to a label of the page's own,
// laid into the wizard's place for the subtitle, with the wizard's label hidden under it.
// Place, font and colour are the wizard's: the label takes over the cell, the size and the
// look of the wizard's own. When the wizard moves on to another page, the wizard's label comes
// back and the page gets the last text as its subtitle.
class PageSubTitle : public QObject
{
    Q_OBJECT
public:
    explicit PageSubTitle(QWizardPage* page);
    ~PageSubTitle() override;

    // The text shown under the page's title.
    QString text() const { return m_text; }
    void setText(const QString& text);

private:
    // Lays the page's label over the wizard's subtitle; false when the wizard shows none for
    // the page (no subtitle yet, another wizard style).
    bool takeOver();
    // Gives the wizard its label back.
    void handBack();
    void onCurrentIdChanged();

    QWizardPage* m_page;
    QString m_text;
    QPointer<QLabel> m_wizardLabel;
    QPointer<QLabel> m_label;
    bool m_watching = false;
};
