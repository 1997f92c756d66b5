// EpsNumber.h - the EPS reference numbers of the till's operations.
//
// Exports: NextEpsReferenceNumber.
//
// The numbers are a six-digit counter shared by every process of one user
// key through the setting Common/Eps_Rn, counted up to Common/Limit_Eps and
// then from 1 again (0 is never given). The data store's EPS lock guards the
// read and the write; each number given is entered into the operation index.
#pragma once

namespace vx::vove {

class CDatos;

// Writes the next number as six digits and a NUL into `out` (7 bytes) and
// answers 0; -1 when a setting cannot be read or written.
int NextEpsReferenceNumber(CDatos& datos, char* out);

} // namespace vx::vove
