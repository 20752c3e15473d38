#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

// A rows x cols matrix of counts, row-major, owning its array; 0 x 0 without an array is empty.
// The PRPD processing counts phase (rows) against charge (columns) in SpbMatrix<unsigned int>,
// and PRPD chunks hold one matrix value per element, so the value stays 16 bytes.
template <typename T> struct SpbMatrix
{
    int32_t cols = 0;
    int32_t rows = 0;
    T* data = nullptr;

    SpbMatrix() = default;
    // cols x rows cells set to zero; stays empty when the array cannot be had.
    SpbMatrix(int32_t columns, int32_t rowCount) { allocate(columns, rowCount); }
    SpbMatrix(const SpbMatrix& other) { assign(other); }
    SpbMatrix(SpbMatrix&& other) noexcept
        : cols(other.cols)
        , rows(other.rows)
        , data(other.data)
    {
        other.cols = other.rows = 0;
        other.data = nullptr;
    }
    ~SpbMatrix() { release(); }

    SpbMatrix& operator=(const SpbMatrix& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    SpbMatrix& operator=(SpbMatrix&& other) noexcept
    {
        if (this != &other) {
            release();
            std::swap(cols, other.cols);
            std::swap(rows, other.rows);
            std::swap(data, other.data);
        }
        return *this;
    }

    bool isEmpty() const { return !data || cols <= 0 || rows <= 0; }
    size_t size() const { return isEmpty() ? 0 : size_t(cols) * size_t(rows); }

    // Frees the old array and gives cols x rows zeroed cells; 0 x 0 when that fails.
    void allocate(int32_t columns, int32_t rowCount)
    {
        release();
        if (columns <= 0 || rowCount <= 0)
            return;
        data = new (std::nothrow) T[size_t(columns) * size_t(rowCount)]();
        if (data) {
            cols = columns;
            rows = rowCount;
        }
    }

    // Adds every cell of other; a matrix of other dimensions is not added.
    SpbMatrix& operator+=(const SpbMatrix& other)
    {
        if (isEmpty() || other.isEmpty() || cols != other.cols || rows != other.rows)
            return *this;
        const size_t n = size();
        for (size_t i = 0; i < n; ++i)
            data[i] += other.data[i];
        return *this;
    }

private:
    // The cells are copied straight into an array that is not zeroed first: a PRPD merge copies
    // a whole matrix for every record it counts.
    void assign(const SpbMatrix& other)
    {
        release();
        if (other.isEmpty())
            return;
        data = new (std::nothrow) T[other.size()];
        if (data) {
            cols = other.cols;
            rows = other.rows;
            std::copy(other.data, other.data + other.size(), data);
        }
    }

    void release()
    {
        delete[] data;
        data = nullptr;
        cols = rows = 0;
    }
};

static_assert(sizeof(SpbMatrix<unsigned int>) == 16, "PRPD chunks hold 16 bytes per matrix");
