#pragma once
// The nesting of the text outlines: layer 0 holds the outlines without a parent, layer
// k + 1 the children of layer-k outlines. Even layers are filled areas, odd layers their
// holes.

#include <map>
#include <unordered_map>
#include <vector>

struct CountorLayer {
    std::map<int, std::vector<int>> contours;  // contour index -> child contour indices
};

// The hierarchy of the last text relief on this thread (text reliefs on one thread run
// one at a time; separate threads keep separate maps).
std::unordered_map<int, CountorLayer>& coutourRelaship();
