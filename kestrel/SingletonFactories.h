// SingletonFactories.h - the class objects of the server's two classes: each
// hands out its one object, built with the class object, to every client.
//
// Exports: CEFTInterfaceFactory, CPOSInterfaceFactorySingleton.
//
// CreateInstance refuses aggregation (CLASS_E_NOAGGREGATION), gives E_POINTER
// for a null out-pointer and E_NOINTERFACE for an interface the object does
// not give. The POS factory then, whatever the outcome, marks the POS
// connected and, when the engine has already read `POSConnected`, calls
// `POSConnecting` on every advised engine sink (its result ignored). The
// process's lock count (the local-server layer's) covers every reference
// handed to another process, so AddRef and Release on the objects change only
// that count.
#pragma once

#include "kestrel/CEFTInterface.h"
#include "kestrel/CPOSInterface.h"
#include "platform/com/ClassFactory.h"

namespace vx::kestrel {

class CEFTInterfaceFactory : public com::ClassFactory {
public:
    CEFTInterfaceFactory();
    ~CEFTInterfaceFactory() override;
    com::HRESULT CreateInstance(vb::Object* outer, const com::Guid& iid, vb::ObjectRef* out) override;
    const vb::Ref<CEFTInterface>& Object() const { return object_; }

private:
    vb::Ref<CEFTInterface> object_;
};

class CPOSInterfaceFactorySingleton : public com::ClassFactory {
public:
    CPOSInterfaceFactorySingleton();
    ~CPOSInterfaceFactorySingleton() override;
    com::HRESULT CreateInstance(vb::Object* outer, const com::Guid& iid, vb::ObjectRef* out) override;
    const vb::Ref<CPOSInterface>& Object() const { return object_; }

private:
    vb::Ref<CPOSInterface> object_;
};

} // namespace vx::kestrel
