#pragma once

/** The parameters' IDs: hosts store them in projects and automation, so they never change. */
namespace ID
{
inline constexpr const char* freq = "freq";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* bypass = "bypass";
} // namespace ID
