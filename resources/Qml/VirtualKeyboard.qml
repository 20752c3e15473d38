import QtQuick 2.0
import QtQuick.VirtualKeyboard 2.1
import QtQuick.VirtualKeyboard.Settings 2.1

// The on-screen keyboard below the main window's screens.
Rectangle {
    id: root
    color: "black"
    property QtObject locale: VirtualKeyboardSettings

    InputPanel {
        id: inputPanel
        width: 1024
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
