#pragma once
#include <juce_core/juce_core.h>

// A process-wide object that lives while someone holds a reference to it: the
// first getInstance creates it, the last release destroys it, and a later
// getInstance creates a fresh one.
//
// Lookup, creation, the final decrement and the destruction all happen under
// _singletonLock, so a lookup never takes a reference on an object on its way
// out (JUCE's ReferenceCountedObjectPtr decrements outside any lock, which
// would allow it), and a new object is made only once the old one's destructor
// is done with what it shares (the repository's files and empty configuration).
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
        const juce::ScopedLock lock(_singletonLock);
        if (!object->decReferenceCountWithoutDeleting())
            return;
        if (_singletonInstance == object)
            _singletonInstance = nullptr;
        delete object;
    }

    static inline bool _creating = false;
};
