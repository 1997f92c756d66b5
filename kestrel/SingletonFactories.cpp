// SingletonFactories.cpp - the class objects of POSInterface and EFTInterface.
#include "kestrel/SingletonFactories.h"

#include "kestrel/Connections.h"
#include "kestrel/KestrelInterfaces.h"

namespace vx::kestrel {

namespace {

// Hands out the one object each class object built in its constructor. GiveSingleton checks the
// out-pointer before clearing it, so a refused request leaves null there, and then tests
// aggregation before the interface. The POS factory adds the connection notice to this.
template <typename T>
com::HRESULT GiveSingleton(const vb::Ref<T>& object, vb::Object* outer, const com::Guid& iid, vb::ObjectRef* out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (outer) return com::CLASS_E_NOAGGREGATION;
    if (!T::Gives(iid)) return com::E_NOINTERFACE;
    *out = object;
    return com::S_OK;
}

} // namespace

CEFTInterfaceFactory::CEFTInterfaceFactory() : object_(vb::MakeObject<CEFTInterface>()) {}
CEFTInterfaceFactory::~CEFTInterfaceFactory() = default;

com::HRESULT CEFTInterfaceFactory::CreateInstance(vb::Object* outer, const com::Guid& iid, vb::ObjectRef* out) {
    return GiveSingleton(object_, outer, iid, out);
}

CPOSInterfaceFactorySingleton::CPOSInterfaceFactorySingleton() : object_(vb::MakeObject<CPOSInterface>()) {}
CPOSInterfaceFactorySingleton::~CPOSInterfaceFactorySingleton() = default;

com::HRESULT CPOSInterfaceFactorySingleton::CreateInstance(vb::Object* outer, const com::Guid& iid,
                                                           vb::ObjectRef* out) {
    // The result is kept until the end, since the notice below must also follow a refusal.
    const com::HRESULT hr = GiveSingleton(object_, outer, iid, out);
    // Every creation, also a refused one, counts as the POS connecting.
    if (TheConnectionState().MarkPosConnected()) {
        // The local reference keeps the engine object alive during the call; without an engine
        // object nothing is called.
        if (vb::Ref<CEFTInterface> engine = TheEngineObject()) engine->CallEngine(EftIfSlot(kEftIfPOSConnecting), {});
    }
    return hr;
}

} // namespace vx::kestrel
