// ClassFactory.cpp - the standard class factory.
#include "platform/com/ClassFactory.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/vb/VbError.h"

namespace vx::com {

HRESULT ClassFactory::LockServer(bool lock) {
    locks_ += lock ? 1 : -1;
    return S_OK;
}

bool SupportsInterface(const ClassInfo& info, const Guid& iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch) return true;
    return std::find(info.interfaces.begin(), info.interfaces.end(), iid) != info.interfaces.end();
}

HRESULT StandardClassFactory::CreateInstance(vb::Object* outer, const Guid& iid, vb::ObjectRef* out) {
    if (out) *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!out) return E_POINTER;
    // Checked before the instance exists, so that a refused interface runs no
    // initialise and no terminate.
    if (!SupportsInterface(info_, iid)) return E_NOINTERFACE;
    try {
        *out = info_.create();
    } catch (const vb::VbError& error) {
        return ReportError(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& error) {
        // Nothing but a status crosses the factory.
        SetErrorInfo({info_.registration.progId, error.what()});
        return E_UNEXPECTED;
    }
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace vx::com
