#pragma once

#include <QComboBox>
#include <QPointer>

class QListView;
class QValidator;

// The combo box of the screens: a drawn triangle in the palette's colour, item icons
// recoloured for the normal, selected and disabled look, and a validity flag for the style
// sheets computed from the current item's data.
//
// Its popup is a plain list view, made at the first popup or the first call of listView():
// a page of a hundred boxes does not pay for a hundred popups nobody opens. Code that sizes
// or reads the popup's view takes it from listView(), never from QComboBox::view(), which
// before that would hand out a view of QComboBox's own that the list view then replaces.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    // The validator checks the current item's data of the given role as text.
    void setValidator(QValidator* validator, int role);
    QValidator* validator() const { return m_validator; }
    int validationRole() const { return m_validationRole; }
    bool updateValidInput();

    bool isRecolorIcons() const { return m_recolorIcons; }
    void setRecolorIcons(bool recolor);
    void setItemIcon(int index, const QIcon& icon);
    void setItemEnabled(int index, bool enabled);

    // The first row whose user data equals the value as a float (relative tolerance 1e-5);
    // -1 when there is none.
    int indexOfValue(double value) const;

    // The popup's list view, made now if it was not yet.
    QListView* listView();
    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void onValueChanged();
    void recolor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The current item's data of the validated role, as the validator reads it.
    QString validatedText() const;
    bool isValidInput() const;

    QValidator* m_validator = nullptr;
    int m_validationRole = Qt::UserRole + 1;
    bool m_recolorIcons = true;
    QPointer<QListView> m_listView;
    // Whether QComboBox was asked for a size, and whether it was not told of a font change.
    mutable bool m_sized = false;
    bool m_fontUntold = false;
};

// Draws the drop-down triangle of a combo box or date edit into the given widget size.
void paintDropDownTriangle(QPainter* painter, const QSize& size, const QColor& color,
                           bool pointsUp);
