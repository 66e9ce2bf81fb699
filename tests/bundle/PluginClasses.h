#pragma once

namespace kelto::vst3
{
/** The module's three class IDs as hosts store them in projects. The framework derives them from
    the maker and plug-in codes, so they change only if those do. */
inline constexpr const char* componentClassText = "ABCDEF019182FAEB4B656C744B726E67";
inline constexpr const char* controllerClassText = "ABCDEF011234ABCD4B656C744B726E67";
inline constexpr const char* compatibilityClassText = "ABCDEF01C0DEF00D4B656C744B726E67";
} // namespace kelto::vst3
