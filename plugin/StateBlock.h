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
    that follow, no count is negative, trees and arrays nest at most maxDepth deep, every
    text is well-formed UTF-8, and no tree holds more than maxProperties properties or
    maxChildren children, nor the whole block more than maxNames names. The framework's
    reader trusts all of that, so a few hostile bytes could otherwise ask it for gigabytes,
    billions of loop turns or a stack overflow, send its text handling past the end of a
    buffer, or, with a few hundred thousand small properties, keep it busy for seconds. */
bool isSafeToRead (const void* data, size_t size);

/** Cleans a tree read from a safe block before it replaces the parameters: a value that is not
    a finite number would reach the audio path, so it is dropped and its parameter goes to the
    default; an "id" that is not text names no parameter, and the framework would turn it into
    text to compare (which a NaN cannot be), so it is dropped too. */
void dropUnsafeValues (juce::ValueTree& state);

/** Bounds on what a block may hold, each far above anything this processor writes (a root
    "PARAMETERS" with four "PARAM" children, each with an "id" and a "value": 5 trees, at most
    2 properties in one, 4 children in one, 13 names, two levels), and far enough above it that
    content of a later version or of another writer, which a load keeps, still fits.

    They are what keeps the framework's reading of a block linear in its size. Each property
    read is added to its tree's set of properties, which looks the name up among those already
    there one by one, so a tree of n properties costs n * n / 2 comparisons: maxProperties caps
    that at maxProperties comparisons per property. Each name (a tree's type or a property's
    name) is interned in the framework's global pool of identifiers, a sorted array in which a
    new name is inserted by moving every entry after it: maxNames caps what one block can add
    to the pool, and so the moves its names cost, and with maxProperties the properties of
    all its trees together. Children are appended at a constant cost each, but the framework
    reserves room for as many as a tree declares before it reads one, and the processor then
    looks each parameter up among the root's children one by one: maxChildren keeps both small.
    bench/state_bench.cpp measures the worst blocks these bounds accept against a normal state. */
inline constexpr int maxDepth = 32;
inline constexpr int maxProperties = 256; // in one tree
inline constexpr int maxChildren = 1024;  // of one tree
inline constexpr int maxNames = 4096;     // tree types and property names, in the whole block
} // namespace StateBlock
