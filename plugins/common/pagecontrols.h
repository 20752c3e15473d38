#pragma once

// Small helpers the PD device pages of both generations share.

#include <QString>
#include <QVariant>
#include <QVariantHash>

class QComboBox;
class QWidget;

// The index of the first item whose data (Qt::UserRole) converts to a double equal to the value
// within a relative tolerance of 1e-12 (|a - b| * 1e12 <= min(|a|, |b|)); -1 for no combo box,
// a value that is invalid or no number, or no such item. A charge of 1e-10 read back from the
// device as 1.0000000000000001e-10 finds its item.
int findDoubleData(const QComboBox* combo, const QVariant& value);

// Has the combo box measure its list anew. A combo box keeps the minimum width it had when a
// layout first asked for it, also after items come: a page's layout measured while the page is
// set up (a scroll area in it does) left the lists filled after that as narrow as empty ones.
void remeasureList(QComboBox* combo);

// Marks a control whose written value waits for the device (dynamic property "changingParam")
// and has its style polish it again, so that a style rule on the property applies at once.
void setChangingParam(QWidget* widget, bool changing);

// The text a parameter value shows on the debug pages: a list as its elements joined by ", ",
// raw bytes as text when printable, else as hexadecimal pairs; an invalid value empty.
QString parameterValueText(const QVariant& value);

// The debug pages' log message of a connection's inspect event: 0 the "text" entry, 1 "Warning: "
// and the text, 2 "connection state (<text>)", 3 "socket state (<name>)" with the name of the
// socket state in the "int" entry (0 when absent), which also goes to socketState; false, with
// no message, for any other event.
bool inspectEventMessage(int event, const QVariantHash& hash, QString* message,
                         QString* socketState);

// "[hh:mm:ss.zzz]: <message>", the form of every line of the debug pages' logs.
QString timedLogLine(const QString& message);
