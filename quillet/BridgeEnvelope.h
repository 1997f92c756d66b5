// BridgeEnvelope.h - the bridge envelope every request is sent in.
//
// Exports: BuildEnvelope.
//
// Root MERROW_BRIDGE with, in order: MERROW_SOURCE "POS", MERROW_DESTINATION
// "EFTPOS", MERROW_METHOD holding one element named after the last method
// called, whose children are the changed properties (copy-out), and
// ACTIVEX_DEBUG with the debug trace when the trace is not empty. The
// document is written with version "1.0".
#pragma once

#include "quillet/QuilletProperties.h"

#include <string>

namespace vx::quillet {

// The envelope's text; empties `debugTrace`, so each trace entry goes once.
std::string BuildEnvelope(const QuilletProperties& properties, std::string& debugTrace);

} // namespace vx::quillet
