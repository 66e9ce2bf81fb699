#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace StateBlock
{
/** How the framework's value-tree stream marks the type of a property's value. */
enum VarMarker : unsigned char
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

/** Walks a block in the framework's binary value-tree form without building anything and
    says whether reading it is safe: every count or length it declares fits in the bytes
    that follow, no count is negative, trees and arrays nest at most maxDepth deep, and
    every text is well-formed UTF-8. The framework's reader trusts all of that, so a few
    hostile bytes could otherwise ask it for gigabytes, billions of loop turns or a stack
    overflow, or send its text handling past the end of a buffer. */
bool isSafeToRead (const void* data, size_t size);

/** Cleans a tree read from a safe block before it replaces the parameters: a value that is not
    a finite number would reach the audio path, so it is dropped and its parameter goes to the
    default; an "id" that is not text names no parameter, and the framework would turn it into
    text to compare (which a NaN cannot be), so it is dropped too. */
void dropUnsafeValues (juce::ValueTree& state);

inline constexpr int maxDepth = 32;
} // namespace StateBlock
