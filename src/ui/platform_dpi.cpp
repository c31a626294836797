/*
 * Sets the process's DPI awareness on Windows through functions looked up by name, shcore's first
 * and user32's second; elsewhere the request is an empty function. Each helper tells whether its
 * function was found and called, not whether the call succeeded.
 */
#include "ui/platform_dpi.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ferrolume {

#if defined(_WIN32)
namespace {

constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;

// Looked up at run time: shcore is missing before Windows 8.1.
bool ask_shcore_per_monitor() {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr)
        return false;
    using SetAwareness = HRESULT(WINAPI*)(int);
    // The pointer type must match the real function's arguments and calling convention, as the
    // cast checks neither.
    auto set_awareness =
        reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
    if (set_awareness == nullptr)
        return false;
    (void)set_awareness(PROCESS_PER_MONITOR_DPI_AWARE);
    // True even when the call is refused, so user32 is not tried then.
    return true;
}

bool ask_user32_system_aware() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr)
        return false;
    using SetAware = BOOL(WINAPI*)();
    auto set_aware = reinterpret_cast<SetAware>(GetProcAddress(user32, "SetProcessDPIAware"));
    if (set_aware == nullptr)
        return false;
    (void)set_aware();
    return true;
}

}  // namespace

void request_per_monitor_dpi_awareness() noexcept {
    if (!ask_shcore_per_monitor())
        (void)ask_user32_system_aware();
}
#else
void request_per_monitor_dpi_awareness() noexcept {}
#endif

}  // namespace ferrolume
