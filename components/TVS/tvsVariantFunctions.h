// The variant functions every script can call, the TVarType enumeration of
// variant kind codes, and their registration in the internal unit.
#pragma once

#include <cstdint>

#include "tvsVariant.h"

// VarType, VarIsNull, VarIsEmpty and VarToStr are those of tvsVariant.

// Makes v Unassigned.
void VarClear(Variant& v) noexcept;
// v converted to the kind code varType by the variant rules. A code that is
// no kind, or a conversion that cannot be made, raises
// EVariantTypeCastError.
Variant VarAsTypeCode(const Variant& v, int64_t varType);

// Adds TVarType and the variant functions to the internal unit. Safe to
// call more than once: only the first call registers.
void RegisterVariantFunctions();
