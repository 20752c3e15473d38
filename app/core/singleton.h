#pragma once

#include <QReadWriteLock>

#include <atomic>

// Process-wide instance made on first use and never deleted. The flag is read without the lock
// once the instance exists; release/acquire ordering makes a thread that sees the flag set also
// see the pointer. Each class instantiates the template once, inside corvanecore, so that the
// plugins and the program share one instance.
template <typename T> class Singleton
{
public:
    static T* instance()
    {
        if (s_created.load(std::memory_order_acquire))
            return s_instance;
        QWriteLocker locker(&s_lock);
        if (!s_instance) {
            s_instance = new T();
            s_created.store(true, std::memory_order_release);
        }
        return s_instance;
    }

    // The instance when it has been made, null otherwise; never makes it.
    static T* existingInstance()
    {
        return s_created.load(std::memory_order_acquire) ? s_instance : nullptr;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static std::atomic<bool> s_created;
    static T* s_instance;
    static QReadWriteLock s_lock;
};

template <typename T> std::atomic<bool> Singleton<T>::s_created{false};
template <typename T> T* Singleton<T>::s_instance = nullptr;
template <typename T> QReadWriteLock Singleton<T>::s_lock;
