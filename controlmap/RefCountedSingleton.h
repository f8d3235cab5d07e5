#pragma once
#include <juce_core/juce_core.h>

// A process-wide object that lives while someone holds a reference to it: the
// first getInstance creates it, the last release destroys it, and a later
// getInstance creates a fresh one.
//
// Lookup, creation and the final decrement all happen under _singletonLock,
// and the final decrement clears the instance pointer before the lock is left,
// so a lookup never takes a reference on an object on its way out. (JUCE's
// ReferenceCountedObjectPtr decrements outside any lock, which would allow it.)
template <class T>
class RefCountedSingleton : public juce::ReferenceCountedObject, public T {
public:
    // A counted reference; null only when asked for during the object's own
    // creation.
    class Ptr {
    public:
        Ptr() = default;
        Ptr(const Ptr& other) : mObject(other.mObject)
        {
            if (mObject != nullptr)
                mObject->incReferenceCount();
        }
        Ptr(Ptr&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
        Ptr& operator=(Ptr other) noexcept
        {
            std::swap(mObject, other.mObject);
            return *this;
        }
        ~Ptr() { release(mObject); }

        T* get() const { return mObject; }
        T* operator->() const { return mObject; }
        T& operator*() const { return *mObject; }
        explicit operator bool() const { return mObject != nullptr; }

    private:
        friend class RefCountedSingleton;
        // The caller holds _singletonLock.
        explicit Ptr(RefCountedSingleton* object) : mObject(object)
        {
            if (mObject != nullptr)
                mObject->incReferenceCount();
        }
        RefCountedSingleton* mObject = nullptr;
    };

    static Ptr getInstance()
    {
        const juce::ScopedLock lock(_singletonLock);
        if (_singletonInstance == nullptr) {
            if (_creating)
                return Ptr();
            _creating = true;
            _singletonInstance = new RefCountedSingleton();
            _creating = false;
        }
        return Ptr(_singletonInstance);
    }

    // The instance when one exists, without taking a reference.
    static T* getInstanceWithoutReference()
    {
        const juce::ScopedLock lock(_singletonLock);
        return _singletonInstance;
    }

    ~RefCountedSingleton() override
    {
        const juce::ScopedLock lock(_singletonLock);
        if (_singletonInstance == this)
            _singletonInstance = nullptr;
    }

    static inline RefCountedSingleton* _singletonInstance = nullptr;
    static inline juce::CriticalSection _singletonLock;

private:
    RefCountedSingleton() = default;

    static void release(RefCountedSingleton* object)
    {
        if (object == nullptr)
            return;
        bool last = false;
        {
            const juce::ScopedLock lock(_singletonLock);
            last = object->decReferenceCountWithoutDeleting();
            if (last && _singletonInstance == object)
                _singletonInstance = nullptr;
        }
        if (last)
            delete object;
    }

    static inline bool _creating = false;
};
