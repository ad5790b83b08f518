#pragma once
// What the page-loaded start-up and the preference handlers offer their neighbours.

#include <functional>
#include <string>

// The main view controller repaints its background when the page changes the colour theme
// (the name, empty included, after the page got its answer).
void SetPageColorListener(std::function<void(const std::string& name)> listener);

// Numeric comparison of dotted version texts ("10.12" equals "10.12.0", "10.13" is later
// than "10.12.9"): negative, 0 or positive.
int CompareVersionText(const std::string& a, const std::string& b);

// The automatic login of the page-loaded start-up, on its own thread.
void AutoLoginThread();
