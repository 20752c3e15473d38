#pragma once

#include <QMessageBox>
#include <QSharedPointer>
#include <QStringList>

// The question and information boxes that several screens share. Each function only builds
// the box; the caller runs it modally and compares the answer with the standard buttons. The
// box is deleted when the caller's last copy of the pointer goes.

QSharedPointer<QMessageBox> shareMessageBox(QMessageBox* box);

QSharedPointer<QMessageBox> makeSwitchToReportBox(QWidget* parent);
QSharedPointer<QMessageBox> makeDeleteCableTypeBox(QWidget* parent);
QSharedPointer<QMessageBox> makeRemoveDeviceBox(QWidget* parent);
QSharedPointer<QMessageBox> makeDeleteJointTypeBox(QWidget* parent);
QSharedPointer<QMessageBox> makeExitMeasurementBox(QWidget* parent);
// Leaving while a measurement runs: Yes ("Stop") stops it first, No ("Stay") keeps it running.
QSharedPointer<QMessageBox> makeStopRunningMeasurementBox(const QString& measurementName,
                                                          QWidget* parent);
QSharedPointer<QMessageBox> makeStartNewMeasurementBox(QWidget* parent);
QSharedPointer<QMessageBox> makeRoutineEndedBox(bool afterPdev, QWidget* parent);
QSharedPointer<QMessageBox> makeNextRoutineStepBox(const QStringList& stepLines,
                                                   const QString& measurementName, QWidget* parent);
QSharedPointer<QMessageBox> makeAdjustThresholdBox(QWidget* parent);
