#pragma once

// A Windows module's import table, for test programs that watch what a module calls in the
// system: each function it imports by name, and its slot, which can be pointed elsewhere.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kelto::test
{
/** Calls visit (name, slot) for each function the module imports by name; stops when it returns
    false. False if the module is not an image with imports. */
template <typename Visit>
bool forEachImport (HMODULE module, Visit&& visit)
{
    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);

    if (module == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;

    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    if (nt->Signature != IMAGE_NT_SIGNATURE || imports.VirtualAddress == 0)
        return false;

    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress);
         dll->Name != 0;
         ++dll)
    {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*> (
            base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*> (base + dll->FirstThunk);

        for (; names->u1.AddressOfData != 0; ++names, ++slot)
        {
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;

            const auto* name = reinterpret_cast<const char*> (
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData)->Name);

            if (! visit (name, *slot))
                return true;
        }
    }

    return true;
}

/** Points an import's slot at another function. */
inline bool redirect (IMAGE_THUNK_DATA& slot, void* replacement)
{
    DWORD protection = 0;
    if (! VirtualProtect (&slot.u1.Function, sizeof (slot.u1.Function), PAGE_READWRITE, &protection))
        return false;
    slot.u1.Function = reinterpret_cast<ULONG_PTR> (replacement);
    VirtualProtect (&slot.u1.Function, sizeof (slot.u1.Function), protection, &protection);
    return true;
}
} // namespace kelto::test
