// QuilletLink.cpp - the process's link factory.
#include "quillet/QuilletLink.h"

#include "quillet/ControlLink.h"

#include <mutex>

namespace vx::quillet {

namespace {
std::mutex gMutex;
// A function-local static is built on first use, so a factory can be installed even during static
// initialisation.
QuilletLinkFactory& Factory() {
    static QuilletLinkFactory factory;
    return factory;
}
} // namespace

void SetQuilletLinkFactory(QuilletLinkFactory factory) {
    std::lock_guard<std::mutex> lock(gMutex);
    Factory() = std::move(factory);
}

std::shared_ptr<QuilletLink> MakeQuilletLink() {
    QuilletLinkFactory factory;
    {
        // Only the copy is made under the lock; the factory runs after release, so it may itself
        // call SetQuilletLinkFactory without deadlock.
        std::lock_guard<std::mutex> lock(gMutex);
        factory = Factory();
    }
    return factory ? factory() : std::make_shared<CControlLink>();
}

} // namespace vx::quillet
