import QtQuick 2.6
import QtQuick.Controls 2.15

// A station end: for station A the phase evaluation column and the phase label column, then the
// station rectangle of three parts (L1, L2, L3).
Item {
    id: terminator

    property QtObject station: null
    property bool isStationA: true
    property real rowHeight: height
    property real cableHeight: 4
    property real jointHeight: 6

    readonly property bool evaluationMode: cable.isEvaluation
    readonly property int phaseCount: cable.phaseCount
    readonly property int stationWidth: Math.round(Math.max(3, Math.min(7, 0.1 * height)))
    readonly property real labelPointSize: Math.max(8, Math.min(2 * cable.fontSize,
                                                                0.33 * height))

    implicitWidth: contents.width

    function rowOffset(phaseId) {
        if (cable.cableType !== 2)
            return 0
        if (phaseId === 0)
            return rowHeight / 2 - jointHeight / 2
        if (phaseId === 2)
            return -(rowHeight / 2 - jointHeight / 2)
        return 0
    }

    // L2 and L3 fall back to L1 without a change notice of their own, so every part reads all
    // three values and is refreshed by any of them.
    function partValue(part) {
        if (!station)
            return 0
        var values = [station.evaluationL1, station.evaluationL2, station.evaluationL3]
        return values[terminator.phaseCount === 1 ? 0 : part]
    }

    Row {
        id: contents
        height: terminator.height

        Column {
            id: evaluationColumn
            visible: terminator.isStationA && terminator.evaluationMode && !cable.isEmpty
                     && terminator.phaseCount > 1
            width: visible ? terminator.cableHeight / 2 : 0

            Repeater {
                model: cable.phaseList
                delegate: TrafficLight {
                    readonly property int phaseId: modelData.phaseId
                    width: terminator.cableHeight / 2
                    height: terminator.rowHeight
                    type: cable.phaseEvaType
                    offset: terminator.rowOffset(phaseId)
                    value: root.phaseEvaluation(phaseId)
                }
            }
        }

        Column {
            id: labelColumn
            visible: terminator.isStationA && cable.isPhaseLabelVisible
                     && !cable.isPhaseLabelInside && !cable.isEmpty
            width: visible ? labelRepeater.firstWidth + 2 * 3 : 0

            Repeater {
                id: labelRepeater
                property real firstWidth: count > 0 && itemAt(0) ? itemAt(0).labelWidth : 0
                model: cable.phaseList
                delegate: Item {
                    readonly property real labelWidth: labelText.implicitWidth
                    width: labelColumn.width
                    height: terminator.rowHeight
                    Text {
                        id: labelText
                        x: 3
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: terminator.rowOffset(modelData.phaseId)
                        text: modelData.name
                        color: cable.textColor
                        font.pointSize: terminator.labelPointSize
                        visible: terminator.labelPointSize < 0.8 * terminator.rowHeight
                    }
                }
            }
        }

        Item {
            id: stationRect
            visible: terminator.station !== null && terminator.station.isVisible
            width: visible ? terminator.stationWidth : 0
            height: terminator.height

            Repeater {
                model: 3
                delegate: Rectangle {
                    id: part
                    objectName: "stationPart" + index
                    readonly property int partIndex: index
                    readonly property real value: terminator.partValue(index)
                    width: stationRect.width
                    height: index === 1 ? (stationRect.height + 2) / 3 : stationRect.height / 3
                    y: index === 0 ? 0 : (index === 1 ? stationRect.height / 2 - height / 2
                                                      : stationRect.height - height)
                    radius: terminator.stationWidth / 4
                    color: terminator.evaluationMode ? root.evaluationColor(value)
                                                     : (terminator.station
                                                        ? terminator.station.color : "#333333")

                    MouseArea {
                        id: partArea
                        anchors.fill: parent
                        enabled: terminator.evaluationMode
                        hoverEnabled: enabled
                        acceptedButtons: Qt.LeftButton
                        onPositionChanged: {
                            if (!partTip.item)
                                return
                            partTip.item.pointX = mouse.x
                            partTip.item.pointY = mouse.y
                        }
                        onContainsMouseChanged: {
                            if (partTip.item)
                                containsMouse ? partTip.item.open() : partTip.item.close()
                        }
                        onClicked: {
                            var target = terminator.station
                            var phaseIndex = terminator.phaseCount === 1 ? 0 : part.partIndex
                            var titles = [qsTr("L1"), qsTr("L2"), qsTr("L3")]
                            root.openEvaluationMenu(titles[part.partIndex], part.value,
                                                    function(value) {
                                                        // Stored before the owner hears of the
                                                        // change, so it saves the new rating.
                                                        if (phaseIndex === 0)
                                                            target.evaluationL1 = value / 5
                                                        else if (phaseIndex === 1)
                                                            target.evaluationL2 = value / 5
                                                        else
                                                            target.evaluationL3 = value / 5
                                                        cable.userChangedEvaluation()
                                                    },
                                                    partArea, mouse.x, mouse.y)
                        }

                        // Made only while the plan rates.
                        Loader {
                            id: partTip
                            active: partArea.enabled
                            sourceComponent: CableToolTip {
                                parent: partArea
                                text: cable.getEvaDescription(Math.round(5 * part.value))
                                pointSize: cable.fontSize
                            }
                        }
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: terminator.stationWidth / 4
                border.width: 1
                border.color: cable.textColor
            }
        }
    }
}
