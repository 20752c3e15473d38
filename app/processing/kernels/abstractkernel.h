#pragma once

#include <QSharedPointer>
#include <QString>

class AbstractKernel;
using AbstractKernelPtr = QSharedPointer<AbstractKernel>;

// Base of the processing kernels. A kernel that keeps state between processing steps is stored
// per channel and kind in the container's store, and its processor down-casts it to its class.
class AbstractKernel
{
public:
    // Kinds of the kernels kept per channel; the numbers are the store's keys.
    enum Kind
    {
        ChargeFilter = 0,
        LsPrPdMerge = 1,
        Phase = 2,
        PrPdMerge = 3,
        VoltageAmplitude = 4,
        MaxHold = 5,
    };

    AbstractKernel() = default;
    AbstractKernel(const AbstractKernel&) = delete;
    AbstractKernel& operator=(const AbstractKernel&) = delete;
    virtual ~AbstractKernel();

    // Forgets what the kernel accumulated since its construction.
    virtual void reset();

    // The kernel of a kind; any other kind gives a plain AbstractKernel. Never null.
    static AbstractKernelPtr create(int kind);

    // Text of a status code of the PD analysis library.
    static QString statusText(int status);
};
