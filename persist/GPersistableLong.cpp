/*
 * Gives both number classes their comparison, hashing and stored form from one template. SameClass
 * admits only an object with this object's class id, and compareWith, equals and IsSameContents
 * build on it. Save and Restore pick the signed or unsigned field from T at compile time, and both
 * instantiations are made here for the header's extern declarations.
 */
#include "persist/GPersistableLong.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <type_traits>

KV_REGISTER_CLASS(GPersistableLong);
KV_REGISTER_CLASS(GPersistableULong);

template <class Derived, class T>
const GPersistableNumber<Derived, T>*
GPersistableNumber<Derived, T>::SameClass(const KvCollectable* other) const {
    // Equal class ids let the other object be cast down to Derived and then up to this base.
    return other && other->classId() == classId()
               ? static_cast<const GPersistableNumber*>(static_cast<const Derived*>(other))
               : nullptr;
}

template <class Derived, class T>
int GPersistableNumber<Derived, T>::compareWith(const KvCollectable* other) const {
    const GPersistableNumber* that = SameClass(other);
    if (!that)
        return MPersistentObject::compareWith(other);
    // The order follows T: as LONG, -1 comes before 1; as ULONG, 0xFFFFFFFF comes after 1.
    return value_ == that->value_ ? 0 : value_ < that->value_ ? -1 : 1;
}

template <class Derived, class T>
uint32_t GPersistableNumber<Derived, T>::hashCode() const {
    // Equal values give equal hashes, which keeps hashCode in step with equals; a LONG of -1
    // hashes to 0xFFFFFFFF.
    return static_cast<uint32_t>(value_);
}

template <class Derived, class T>
bool GPersistableNumber<Derived, T>::equals(const KvCollectable* other) const {
    const GPersistableNumber* that = SameClass(other);
    return that && that->value_ == value_;
}

template <class Derived, class T>
bool GPersistableNumber<Derived, T>::IsSameContents(const MPersistentObject* other) const {
    const GPersistableNumber* that = SameClass(other);
    return that && that->Key() == Key() && that->value_ == value_;
}

// --- Stored form ----------------------------------------------------------------------------

template <class Derived, class T>
void GPersistableNumber<Derived, T>::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    if constexpr (std::is_signed_v<T>)
        out.PutLong(value_);
    else
        out.PutULong(value_);
}

template <class Derived, class T>
void GPersistableNumber<Derived, T>::Restore(MFieldReader in) {
    // When the base or the version fails to read, the value stays as it was.
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    if constexpr (std::is_signed_v<T>)
        in.GetLong(value_);
    else
        in.GetULong(value_);
}

template class GPersistableNumber<GPersistableLong, LONG>;
template class GPersistableNumber<GPersistableULong, ULONG>;
