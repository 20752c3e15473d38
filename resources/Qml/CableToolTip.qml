import QtQuick 2.6
import QtQuick.Controls 2.15

// A tool tip whose lower right corner sits 3 px above and left of the pointer (pointX, pointY in
// the parent's coordinates).
ToolTip {
    id: tip

    property real pointX: 0
    property real pointY: 0
    property real pointSize: 10

    font.pointSize: Math.max(1, pointSize)
    x: pointX - width - 3
    y: pointY - height - 3
}
