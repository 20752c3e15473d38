import QtQuick 2.6
import QtQuick.Controls 2.15

// One evaluation icon: the rating icon of value (0..1) in style type, as wide as the item, moved
// vertically by offset. Hidden for values outside 0..1.
Item {
    id: light

    property real value: 0
    property int type: 4
    property real offset: 0
    property bool evaluationMode: cable.isEvaluation
    property real pointSize: cable.fontSize

    visible: value >= 0 && value <= 1

    function description() {
        return cable.getEvaDescription(Math.round(5 * value))
    }

    Image {
        id: icon
        width: light.width
        height: light.width > 0 && sourceSize.width > 0
                ? light.width * sourceSize.height / sourceSize.width : light.width
        anchors.horizontalCenter: parent.horizontalCenter
        y: light.height / 2 - height / 2
           + Math.max(-Math.abs(light.height / 2 - height / 2),
                      Math.min(Math.abs(light.height / 2 - height / 2), light.offset))
        fillMode: Image.PreserveAspectFit
        source: light.visible ? cable.getEvaIcon(light.value, light.type) : ""
        smooth: true
    }

    MouseArea {
        id: area
        anchors.fill: icon
        enabled: light.evaluationMode
        hoverEnabled: light.evaluationMode
        acceptedButtons: Qt.LeftButton
        onClicked: {
            var tip = tipLoader.item
            if (!tip)
                return
            tip.fixed = true
            tip.pointX = mouse.x
            tip.pointY = mouse.y
            tip.open()
            hideTimer.restart()
        }
        onPositionChanged: {
            var tip = tipLoader.item
            if (tip && !tip.fixed) {
                tip.pointX = mouse.x
                tip.pointY = mouse.y
            }
        }
        onContainsMouseChanged: {
            var tip = tipLoader.item
            if (!tip)
                return
            if (containsMouse)
                tip.open()
            else if (!tip.fixed)
                tip.close()
        }
    }

    // Made only while the plan rates: outside that nothing shows it.
    Loader {
        id: tipLoader
        active: light.evaluationMode
        sourceComponent: CableToolTip {
            property bool fixed: false
            parent: area
            text: light.description()
            pointSize: light.pointSize
        }
    }

    Timer {
        id: hideTimer
        interval: 2000
        onTriggered: {
            if (!tipLoader.item)
                return
            tipLoader.item.fixed = false
            tipLoader.item.close()
        }
    }
}
